#pragma once
// Per-user folders. The roaming data folder holds what follows the user (the
// companionship archive); the local data folder holds caches (icons, recent list).
// Both are the XDG base folder joined with the application identifier.

#include <string>
#include <string_view>

#include "core/util/result.h"

namespace lumo {

// $XDG_DATA_HOME/<app_id>, else $HOME/.local/share/<app_id>. Not created here.
Result<std::string> roaming_data_dir(std::string_view app_id);
// $XDG_CACHE_HOME/<app_id>, else $HOME/.cache/<app_id>. Not created here.
Result<std::string> local_data_dir(std::string_view app_id);
// $XDG_CONFIG_HOME, else $HOME/.config.
Result<std::string> config_home();

}  // namespace lumo
