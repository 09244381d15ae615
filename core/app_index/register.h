#pragma once
// The application index as a module:
//   index_apps  -> the scanned listing (never fails; an empty array at worst)
//   launch_app  {path} -> null at once; the launch runs in the background
#include "core/host/host.h"
#include "core/module/module.h"

namespace lumo {
// `host` must outlive the module's rows.
Module app_index_module(Host& host);
}
