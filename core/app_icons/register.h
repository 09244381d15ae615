#pragma once
// The icon service as a module: `app_icon` {path} -> data URL or null (never an
// error), and a set-up step that starts the service once with the local data folder
// (the cache lives in its app-icons-v1 folder). Without a folder nothing is started,
// and before the service is started app_icon answers null at once.
#include <string>

#include "core/module/module.h"
#include "core/util/result.h"

namespace lumo {
Module app_icons_module(Result<std::string> local_data_dir);
}
