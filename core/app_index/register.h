#pragma once
// Registers the application-index commands:
//   index_apps  -> the scanned listing (never fails; an empty array at worst)
//   launch_app  {path} -> null at once; the launch runs in the background
#include "core/app/module_context.h"

namespace lumo {
void register_app_index(ModuleContext& ctx);
}
