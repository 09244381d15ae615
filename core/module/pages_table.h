// Test support: the frozen name tables of a page module, read from the source tree,
// so a core list and the pages' copy of it can be held against each other.
#pragma once

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace lumo::page_tables {

// The text of a file under the source tree named by LUMO_SOURCE_DIR; empty if unreadable.
inline std::string read_source_file(const std::string& relative) {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The quoted values of `export const <name> = Object.freeze({ key: 'value', ... });`,
// in order; empty when the table is missing.
inline std::vector<std::string> frozen_values(const std::string& js, const std::string& name) {
  const std::string open = "export const " + name + " = Object.freeze({";
  const auto start = js.find(open);
  if (start == std::string::npos) return {};
  const auto end = js.find("});", start);
  std::string body = js.substr(start + open.size(), end - start - open.size());
  // Comments carry payload shapes with quotes of their own.
  body = std::regex_replace(body, std::regex("//[^\n]*"), "");
  std::vector<std::string> out;
  const std::regex entry(R"(\w+\s*:\s*'([^']*)')");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// A list of names (string views or strings) as strings, to compare with a table.
template <class Range>
std::vector<std::string> as_strings(const Range& r) {
  return std::vector<std::string>(std::begin(r), std::end(r));
}

}  // namespace lumo::page_tables
