#pragma once
// The search window as a module: open_settings, search_startup_settings,
// prepare_search_window, prepare_settings_window, show_prepared_window, resize_search
// and close_command, and the handler of the core's shortcut. The rows and the handler
// share one search-window state, owned by the module's value. UI thread, during
// start-up; `host` must outlive the module.
#include "core/host/host.h"
#include "core/module/module.h"

namespace lumo {
Module search_module(Host& host);
}  // namespace lumo
