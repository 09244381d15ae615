/*
 * Resolves per-user and system folders from XDG environment variables, read afresh on each call.
 * The per-user functions share one lookup that falls back to a path under HOME, and its Err passes
 * through unchanged when HOME gives no absolute path. The system list has a built-in default
 * instead of an error.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/folders.h"

namespace lumo {
namespace {

// XDG: a variable that is unset, empty or relative is ignored in favour of the default.
Result<std::string> base(const char* var, const char* home_rel) {
  if (const char* v = std::getenv(var); v && v[0] == '/') return std::string(v);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return Err{std::string("cannot resolve ") + var + ": HOME is not set"};
  return std::string(home) + "/" + home_rel;
}

// The size check keeps a lone "/" from becoming empty; "/data//" becomes "/data".
void trim_trailing_slashes(std::string& dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

Result<std::string> join(Result<std::string> dir, std::string_view app_id) {
  if (!dir) return dir;
  return *dir + "/" + std::string(app_id);
}

}  // namespace

Result<std::string> roaming_data_dir(std::string_view app_id) { return join(base("XDG_DATA_HOME", ".local/share"), app_id); }
Result<std::string> local_data_dir(std::string_view app_id) { return join(base("XDG_CACHE_HOME", ".cache"), app_id); }
Result<std::string> config_home() { return base("XDG_CONFIG_HOME", ".config"); }

Result<std::string> data_home() {
  auto dir = base("XDG_DATA_HOME", ".local/share");
  if (dir) trim_trailing_slashes(*dir);
  return dir;
}

std::vector<std::string> data_dirs() {
  std::vector<std::string> out;
  const char* v = std::getenv("XDG_DATA_DIRS");
  const std::string list = v ? v : "";
  size_t start = 0;
  // With `<=`, an empty list or a trailing colon yields one last empty item, dropped below.
  // "/a/::b:/c" gives "/a" and "/c".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    trim_trailing_slashes(item);
    if (!item.empty() && item[0] == '/') out.push_back(item);
    start = end + 1;
  }
  if (out.empty()) out = {"/usr/local/share", "/usr/share"};
  return out;
}

}  // namespace lumo
