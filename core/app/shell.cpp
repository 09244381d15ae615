/*
 * Ties the application to its host: it collects modules, hands the host a set of callbacks and
 * answers the shell's own commands. Modules are added first; the host then calls setup(), which
 * runs their steps, grabs the shortcut and creates the tray. Page messages go to the bridge, which
 * shares one command registry with the dispatcher. Closing the main window and quitting both go
 * through run_before_exit(), and a failed step there keeps the program running.
 */
#include "core/app/shell.h"

#include <cstdio>
#include <cstdlib>

#include "core/app/tray_menu.h"
#include "core/host/window_labels.h"

namespace lumo {

// The initialisers follow the declaration order in the header, and that order matters: the
// dispatcher is given the registry and the bridge is given the dispatcher, so each must already
// exist.
Shell::Shell(Host& host, const Catalog& catalog, ShellOptions options)
    : host_(host), options_(options), emit_(host, catalog), commands_(catalog), dispatcher_(host, commands_), bridge_(host, dispatcher_) {
  // The shell's own rows are part of the table; failing here is a broken build.
  if (auto s = commands_.add_all(own_commands()); !s) {
    std::fprintf(stderr, "[lumo] %s\n", s.error().c_str());
    std::abort();
  }
}

Status Shell::add_module(Module module) {
  // Check every row before keeping any, so a refused module leaves nothing behind.
  CommandRegistry probe(commands_.catalog());
  // The lookup in commands_ catches names that the shell or an earlier module already answers. The
  // probe starts empty on the same catalog, so it can object only to the module's own rows.
  for (const auto& row : module.commands) {
    if (commands_.find(row.name)) return Err{"module " + module.name + ": command " + std::string(row.name) + " has two bodies"};
    if (auto s = probe.add(row); !s) return Err{"module " + module.name + ": " + s.error()};
  }
  // One grab has one handler, so a second module that brings one is refused as a whole.
  if (module.shortcut && shortcut_) return Err{"module " + module.name + ": the shortcut already has a handler"};
  // The results are dropped because each row has just passed the checks above.
  for (auto& row : module.commands) (void)commands_.add(std::move(row));
  if (module.setup) setups_.push_back(std::move(module.setup));
  if (module.before_exit) before_exit_.push_back(std::move(module.before_exit));
  if (module.shortcut) shortcut_ = std::move(module.shortcut);
  return Ok();
}

std::vector<WindowSpec> Shell::declared_windows() {
  WindowSpec main;
  main.label = labels::kMain;
  main.page = "/index.html";
  main.title = "Lumo";
  main.width = 600;
  main.height = 600;
  main.resizable = false;
  main.transparent = true;
  main.decorations = false;
  main.always_on_top = true;
  main.skip_taskbar = true;
  main.shadow = false;
  main.visible = true;
  main.focused = true;
  return {main};
}

// The callbacks capture this, so the shell must stay alive and in place for as long as the host
// may call them.
HostCallbacks Shell::callbacks() {
  HostCallbacks cb;
  cb.on_page_message = [this](const std::string& label, const Json& message, std::function<void(Result<Json>)> reply) {
    bridge_.handle(label, message, std::move(reply));
  };
  cb.on_close_requested = [this](const std::string& label) { return on_close_requested(label); };
  cb.on_tray_item = [this](const std::string& id) { on_tray_item(id); };
  cb.setup = [this] { return setup(); };
  return cb;
}

Status Shell::setup() {
  // 1. The modules' own steps (the icon service).
  for (auto& step : setups_)
    if (auto s = step(); !s) return s;

  // 2. The search shortcut. A grab held by another program fails start-up, which is
  // also what keeps a second copy of the program from running.
  auto handler = shortcut_ ? shortcut_ : [] {};
  // The shortcut is grabbed even when no module brought a handler; pressing it then does nothing.
  if (auto s = host_.register_hotkey(kSearchShortcut, handler); !s)
    return Err{"failed to register the global shortcut Ctrl+Shift+Space: " + s.error()};

  // 3. The tray.
  if (auto s = host_.create_tray(tray_spec()); !s) return Err{"failed to create the tray icon: " + s.error()};
  return Ok();
}

// Stops at the first failure and leaves the later steps unrun. The next close or quit starts again
// from the first step, so a step must bear being run more than once.
Status Shell::run_before_exit() {
  for (auto& step : before_exit_)
    if (auto s = step(); !s) return s;
  return Ok();
}

// Other windows close without running the steps. For the main window a failure is also sent to the
// pages as an event, since the host learns only that the window stays.
bool Shell::on_close_requested(const std::string& label) {
  if (label != labels::kMain) return true;
  auto s = run_before_exit();
  if (s) return true;
  std::fprintf(stderr, "[companionship] save before close failed: %s\n", s.error().c_str());
  emit_(events::kCompanionshipSaveError, s.error());
  return false;
}

// Reports a failure only through its result, so the caller decides how to tell the user: quit_app
// answers the text, the tray sends an event.
Status Shell::quit() {
  auto s = run_before_exit();
  if (!s) return s;
  host_.exit(0);
  return Ok();
}

void Shell::on_tray_item(const std::string& id) {
  if (id == kTrayQuit) {
    if (auto s = quit(); !s) {
      std::fprintf(stderr, "[companionship] save before exit failed: %s\n", s.error().c_str());
      emit_(events::kCompanionshipSaveError, s.error());
    }
    return;
  }
  // A toggle is only announced here. The window and the menu label stay as they are until a
  // command such as sync_tray changes them.
  emit_(events::kTrayAction, id);
}

std::vector<CommandRow> Shell::own_commands() {
  using enum ArgType;
  using enum RunMode;
  // Turns a Status into a command's answer: null on success, the error text otherwise.
  auto null_or = [](Status s) -> Result<Json> {
    if (!s) return std::move(s).take_error();
    return Json(nullptr);
  };
  // Builds the body of both window toggles; the flag picks which property the body sets. The
  // window is looked up on each call, and a missing one answers null rather than an error.
  auto main_flag = [this, null_or](bool always_on_top) {
    return [this, null_or, always_on_top](const Json& a) -> Result<Json> {
      Window* w = host_.window(labels::kMain);
      if (!w) return Json(nullptr);
      bool on = a["enabled"].get<bool>();
      return null_or(always_on_top ? w->set_always_on_top(on) : w->set_ignore_cursor_events(on));
    };
  };

  return {
      {"quit_app", {}, Inline, [this, null_or](const Json&) { return null_or(quit()); }},

      // Accessory editing is a developer tool the product keeps switched off.
      {"accessory_editing_enabled", {}, Inline,
       [this](const Json&) -> Result<Json> { return options_.accessory_editing; }},

      {"sync_tray",
       {{"alwaysOnTop", Bool}, {"clickThrough", Bool}, {"autostart", Bool}},
       Inline,
       [this, null_or](const Json& a) -> Result<Json> {
         // Stops at the first label that fails, so labels earlier in the list may already have
         // changed.
         for (auto [id, key] : {std::pair{kTrayAlwaysOnTop, "alwaysOnTop"}, std::pair{kTrayClickThrough, "clickThrough"},
                                std::pair{kTrayAutostart, "autostart"}})
           if (auto s = host_.set_tray_label(id, tray_label(id, a[key].get<bool>())); !s) return null_or(std::move(s));
         return Json(nullptr);
       }},

      {"set_main_always_on_top", {{"enabled", Bool}}, Inline, main_flag(true)},
      {"set_main_click_through", {{"enabled", Bool}}, Inline, main_flag(false)},

      {"get_autostart", {}, Inline,
       [this](const Json&) -> Result<Json> {
         auto on = host_.autostart().is_enabled();
         if (!on) return std::move(on).take_error();
         return *on;
       }},

      {"set_autostart", {{"enabled", Bool}}, Inline,
       [this](const Json& a) -> Result<Json> {
         const bool want = a["enabled"].get<bool>();
         auto& service = host_.autostart();
         auto now = service.is_enabled();
         if (!now) return std::move(now).take_error();
         // Already as wanted, so the registration is not written again.
         if (*now == want) return want;
         if (auto s = want ? service.enable() : service.disable(); !s) return std::move(s).take_error();
         // Read the state back, because the change can report success and still not take effect.
         auto after = service.is_enabled();
         if (!after) return std::move(after).take_error();
         if (*after != want) return Err{"开机自启状态未生效，请检查系统设置"};
         return *after;
       }},
  };
}

}  // namespace lumo
