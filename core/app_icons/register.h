#pragma once
// Registers `app_icon` {path} -> data URL or null (never an error), and fills
// ctx.hooks.start_icon_service, which starts the icon service once with the local data
// folder (the cache lives in its app-icons-v1 folder); call the hook on the UI thread. Before the service is started,
// app_icon answers null at once.
#include "core/app/module_context.h"

namespace lumo {
void register_app_icons(ModuleContext& ctx);
}
