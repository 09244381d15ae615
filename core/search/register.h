#pragma once
// The search window's commands and the global-shortcut handler.
//
// register_search registers open_settings, search_startup_settings,
// prepare_search_window, prepare_settings_window, show_prepared_window, resize_search
// and close_command for ctx.host. search_shortcut_handler returns the handler that the
// set-up step passes to the Ctrl+Shift+Space registration; it shares the state of the
// commands registered for the same host. Both: UI thread, during start-up.
#include <functional>

#include "core/app/module_context.h"

namespace lumo {
void register_search(ModuleContext& ctx);
std::function<void()> search_shortcut_handler(ModuleContext& ctx);
}  // namespace lumo
