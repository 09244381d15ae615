#pragma once
// The application shell: the main window's declaration, the set-up step (icon
// service, global shortcut, tray), the main-window close handler, the quit procedure,
// tray choices, and the shell's own commands (quit, tray labels, window toggles,
// start at login, the accessory-editing flag). Platform-neutral: it talks to the
// desktop only through Host.
//
// Threading: everything here runs on the UI thread.

#include <functional>
#include <memory>

#include "core/app/dispatcher.h"
#include "core/app/module_context.h"
#include "core/app/page_bridge.h"

namespace lumo {

inline constexpr std::string_view kSearchShortcut = "<Ctrl><Shift>space";

class Shell {
 public:
  explicit Shell(Host& host);

  ModuleContext context() { return {host_, commands_, hooks_}; }
  // The handler the global shortcut runs (key press only). Set before run().
  void set_shortcut_handler(std::function<void()> handler) { shortcut_ = std::move(handler); }

  // The windows the host creates at start: only `main`.
  static std::vector<WindowSpec> declared_windows();
  // Hooks the shell into the host.
  HostCallbacks callbacks();

  Status setup();
  // False keeps the window open.
  bool on_close_requested(const std::string& label);
  void on_tray_item(const std::string& id);
  // Runs the exit checkpoint; on success asks the host to end with status 0.
  Status quit();

 private:
  Status run_exit_checkpoint();
  void register_commands();

  Host& host_;
  CommandRegistry commands_;
  ShellHooks hooks_;
  Dispatcher dispatcher_;
  PageBridge bridge_;
  std::function<void()> shortcut_;
};

}  // namespace lumo
