#pragma once
// What a module is: a value the shell registers. It carries its command rows, an
// optional set-up step and an optional before-exit step. The services a module needs
// (the host, the archive store, the clock, folders) are handed to the function that
// builds its value; a module keeps no process-wide state of its own.

#include <functional>
#include <string>
#include <vector>

#include "core/module/command.h"
#include "core/util/result.h"

namespace lumo {

struct Module {
  std::string name;
  std::vector<CommandRow> commands;
  // Runs once on the UI thread during start-up, in module order, before the shell
  // grabs the shortcut and builds the tray. An error ends start-up.
  std::function<Status()> setup;
  // Runs on the UI thread before quitting and before the main window closes, in
  // module order; the first error keeps the program running and is reported.
  std::function<Status()> before_exit;
  // The handler of the core's shortcut (config::kSearchShortcut), key press only,
  // UI thread. At most one module sets it.
  std::function<void()> shortcut;
};

}  // namespace lumo
