#pragma once
// What the shell hands to each module when it registers: the host (task pool,
// UI dispatch, event bus, windows), the command registry, and the two hooks that
// other modules fill in.

#include <functional>
#include <string>

#include "core/app/command_registry.h"
#include "core/host/host.h"
#include "core/util/result.h"

namespace lumo {

struct ShellHooks {
  // Started by set-up with the local data folder; absent = nothing to start.
  std::function<void(const std::string& local_data_dir)> start_icon_service;
  // Run before quitting and before the main window closes; absent = success.
  // Called on the UI thread.
  std::function<Status()> exit_checkpoint;
};

struct ModuleContext {
  Host& host;
  CommandRegistry& commands;
  ShellHooks& hooks;
};

}  // namespace lumo
