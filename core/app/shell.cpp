#include "core/app/shell.h"

#include <cstdio>

#include "core/app/config.h"
#include "core/app/tray_menu.h"
#include "core/platform/folders.h"

namespace lumo {

Shell::Shell(Host& host) : host_(host), dispatcher_(host, commands_), bridge_(host, dispatcher_) { register_commands(); }

std::vector<WindowSpec> Shell::declared_windows() {
  WindowSpec main;
  main.label = "main";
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
  // 1. The icon service needs the local data folder; without one, icons stay empty.
  if (auto dir = local_data_dir(config::kAppId); dir && hooks_.start_icon_service) hooks_.start_icon_service(*dir);

  // 2. The search shortcut. A grab held by another program fails start-up, which is
  // also what keeps a second copy of the program from running.
  auto handler = shortcut_ ? shortcut_ : [] {};
  if (auto s = host_.register_hotkey(kSearchShortcut, handler); !s)
    return Err{"failed to register the global shortcut Ctrl+Shift+Space: " + s.error()};

  // 3. The tray.
  if (auto s = host_.create_tray(tray_spec()); !s) return Err{"failed to create the tray icon: " + s.error()};
  return Ok();
}

Status Shell::run_exit_checkpoint() {
  if (!hooks_.exit_checkpoint) return Ok();
  return hooks_.exit_checkpoint();
}

bool Shell::on_close_requested(const std::string& label) {
  if (label != "main") return true;
  auto s = run_exit_checkpoint();
  if (s) return true;
  std::fprintf(stderr, "[companionship] save before close failed: %s\n", s.error().c_str());
  host_.emit("companionship-save-error", s.error());
  return false;
}

Status Shell::quit() {
  auto s = run_exit_checkpoint();
  if (!s) return s;
  host_.exit(0);
  return Ok();
}

void Shell::on_tray_item(const std::string& id) {
  if (id == kTrayQuit) {
    if (auto s = quit(); !s) {
      std::fprintf(stderr, "[companionship] save before exit failed: %s\n", s.error().c_str());
      host_.emit("companionship-save-error", s.error());
    }
    return;
  }
  host_.emit("tray-action", id);
}

void Shell::register_commands() {
  auto null_or = [](Status s) -> Result<Json> {
    if (!s) return std::move(s).take_error();
    return Json(nullptr);
  };

  commands_.add("quit_app", [this, null_or](const Json&) { return null_or(quit()); });

  // Accessory editing is a developer tool the product keeps switched off.
  commands_.add("accessory_editing_enabled", [](const Json&) -> Result<Json> { return false; });

  commands_.add("sync_tray", [this, null_or](const Json& a) -> Result<Json> {
    for (auto [id, key] : {std::pair{kTrayAlwaysOnTop, "alwaysOnTop"}, std::pair{kTrayClickThrough, "clickThrough"},
                           std::pair{kTrayAutostart, "autostart"}})
      if (auto s = host_.set_tray_label(id, tray_label(id, a[key].get<bool>())); !s) return null_or(std::move(s));
    return Json(nullptr);
  });

  auto main_flag = [this, null_or](bool always_on_top) {
    return [this, null_or, always_on_top](const Json& a) -> Result<Json> {
      Window* w = host_.window("main");
      if (!w) return Json(nullptr);
      bool on = a["enabled"].get<bool>();
      return null_or(always_on_top ? w->set_always_on_top(on) : w->set_ignore_cursor_events(on));
    };
  };
  commands_.add("set_main_always_on_top", main_flag(true));
  commands_.add("set_main_click_through", main_flag(false));

  commands_.add("get_autostart", [this](const Json&) -> Result<Json> {
    auto on = host_.autostart().is_enabled();
    if (!on) return std::move(on).take_error();
    return *on;
  });

  commands_.add("set_autostart", [this](const Json& a) -> Result<Json> {
    const bool want = a["enabled"].get<bool>();
    auto& service = host_.autostart();
    auto now = service.is_enabled();
    if (!now) return std::move(now).take_error();
    if (*now == want) return want;
    if (auto s = want ? service.enable() : service.disable(); !s) return std::move(s).take_error();
    auto after = service.is_enabled();
    if (!after) return std::move(after).take_error();
    if (*after != want) return Err{"开机自启状态未生效，请检查系统设置"};
    return *after;
  });
}

}  // namespace lumo
