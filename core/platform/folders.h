#pragma once
// Per-user folders. The roaming data folder holds what follows the user (the
// companionship archive); the local data folder holds caches (icons, recent list).
// Both are the XDG base folder joined with the application identifier.

#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace lumo {

// $XDG_DATA_HOME/<app_id>, else $HOME/.local/share/<app_id>. Not created here.
Result<std::string> roaming_data_dir(std::string_view app_id);
// $XDG_CACHE_HOME/<app_id>, else $HOME/.cache/<app_id>. Not created here.
Result<std::string> local_data_dir(std::string_view app_id);
// $XDG_CONFIG_HOME, else $HOME/.config.
Result<std::string> config_home();
// $XDG_DATA_HOME, else $HOME/.local/share; without trailing slashes.
Result<std::string> data_home();
// Each absolute folder listed in $XDG_DATA_DIRS, without trailing slashes; when there
// is none, /usr/local/share and /usr/share. Read from the environment on every call.
std::vector<std::string> data_dirs();

}  // namespace lumo
