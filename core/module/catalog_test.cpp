// The core's names against the pages' table in pages/shared/commands.js, so the two
// cannot drift apart.
#include "core/module/catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace lumo {
namespace {

std::string read_pages_table() {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "LUMO_SOURCE_DIR names the source tree";
  std::ifstream in(std::string(root ? root : ".") + "/pages/shared/commands.js");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The quoted values of `export const <name> = Object.freeze({ key: 'value', ... });`.
std::vector<std::string> frozen_values(const std::string& js, const std::string& name) {
  const std::string open = "export const " + name + " = Object.freeze({";
  auto start = js.find(open);
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos) return {};
  auto end = js.find("});", start);
  std::string body = js.substr(start + open.size(), end - start - open.size());
  // Comments carry payload shapes with quotes of their own.
  body = std::regex_replace(body, std::regex("//[^\n]*"), "");
  std::vector<std::string> out;
  std::regex entry(R"(\w+\s*:\s*'([^']*)')");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

template <class Range>
std::vector<std::string> strings(const Range& r) {
  return std::vector<std::string>(std::begin(r), std::end(r));
}

TEST(Catalog, MatchesThePagesTable) {
  const std::string js = read_pages_table();
  EXPECT_EQ(frozen_values(js, "COMMANDS"), strings(kCommandNames));
  EXPECT_EQ(frozen_values(js, "EVENTS"), strings(kEventNames));
}

TEST(Catalog, NamesAreDistinctAndFollowTheirCase) {
  const Catalog& c = app_catalog();
  for (auto& list : {c.commands, c.events}) {
    std::set<std::string_view> seen(list.begin(), list.end());
    EXPECT_EQ(seen.size(), list.size());
  }
  for (auto n : c.commands) EXPECT_TRUE(std::regex_match(std::string(n), std::regex("[a-z]+(_[a-z]+)+"))) << n;
  for (auto n : c.events) EXPECT_TRUE(std::regex_match(std::string(n), std::regex("[a-z]+(-[a-z]+)+"))) << n;
  EXPECT_TRUE(c.has_command("companion_start"));
  EXPECT_FALSE(c.has_command("Companion_start"));
  EXPECT_TRUE(c.has_event(events::kGlobalShortcut));
  EXPECT_FALSE(c.has_event("companionship-updated "));
}

}  // namespace
}  // namespace lumo
