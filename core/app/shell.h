#pragma once
// The application shell: the main window's declaration, the registered modules, the
// set-up step (the modules' set-up steps, the global shortcut, the tray), the
// main-window close handler, the quit procedure, tray choices, and the shell's own
// commands (quit, tray labels, window toggles, start at login, the accessory-editing
// flag). Platform-neutral: it talks to the desktop only through Host.
//
// Threading: everything here runs on the UI thread.

#include <functional>
#include <memory>
#include <vector>

#include "core/app/dispatcher.h"
#include "core/app/page_bridge.h"
#include "core/module/app_config.h"
#include "core/module/emitter.h"
#include "core/module/module.h"

namespace lumo {

inline constexpr std::string_view kSearchShortcut = config::kSearchShortcut;

// Developer switches read once at start; the shipped program runs with the defaults.
struct ShellOptions {
  // Answer `accessory_editing_enabled` with true (the pages then open their
  // accessory placement tools). Off unless LUMO_ACCESSORY_EDITING=1 is set.
  bool accessory_editing = false;
};

class Shell {
 public:
  explicit Shell(Host& host, const Catalog& catalog = app_catalog(), ShellOptions options = {});

  // Merges the module's commands into the registry and keeps its steps. A name
  // outside the catalog or a command that already has a body refuses the module
  // (nothing of it is kept). Before run().
  Status add_module(Module module);

  // The windows the host creates at start: only `main`.
  static std::vector<WindowSpec> declared_windows();
  // Hooks the shell into the host.
  HostCallbacks callbacks();
  const CommandRegistry& commands() const { return commands_; }

  Status setup();
  // False keeps the window open.
  bool on_close_requested(const std::string& label);
  void on_tray_item(const std::string& id);
  // Runs the before-exit steps; on success asks the host to end with status 0.
  Status quit();

 private:
  Status run_before_exit();
  std::vector<CommandRow> own_commands();

  Host& host_;
  ShellOptions options_;
  Emitter emit_;
  CommandRegistry commands_;
  Dispatcher dispatcher_;
  PageBridge bridge_;
  std::vector<std::function<Status()>> setups_;
  std::vector<std::function<Status()>> before_exit_;
  std::function<void()> shortcut_;
};

}  // namespace lumo
