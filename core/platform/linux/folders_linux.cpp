#include <cstdlib>
#include <string>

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

Result<std::string> join(Result<std::string> dir, std::string_view app_id) {
  if (!dir) return dir;
  return *dir + "/" + std::string(app_id);
}

}  // namespace

Result<std::string> roaming_data_dir(std::string_view app_id) { return join(base("XDG_DATA_HOME", ".local/share"), app_id); }
Result<std::string> local_data_dir(std::string_view app_id) { return join(base("XDG_CACHE_HOME", ".cache"), app_id); }
Result<std::string> config_home() { return base("XDG_CONFIG_HOME", ".config"); }

}  // namespace lumo
