#include "core/app/page_bridge.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumo {
namespace {

// The host operations pages may call directly; both windows get the same set.
constexpr std::string_view kGranted[] = {
    // window: reads
    "window.title", "window.theme", "window.scale_factor", "window.inner_position", "window.outer_position",
    "window.inner_size", "window.outer_size", "window.current_monitor", "window.primary_monitor",
    "window.monitor_from_point", "window.available_monitors", "window.cursor_position", "window.is_visible",
    "window.is_focused", "window.is_always_on_top", "window.is_decorated", "window.is_resizable",
    "window.is_maximized", "window.is_minimized", "window.all_windows",
    // window: actions
    "window.close", "window.hide", "window.set_always_on_top", "window.set_focus",
    "window.set_ignore_cursor_events", "window.set_position", "window.start_dragging", "window.toggle_maximize",
    // start at login
    "autostart.enable", "autostart.disable", "autostart.is_enabled",
    // global shortcut
    "shortcut.is_registered", "shortcut.register", "shortcut.unregister",
    // link opener
    "opener.open_url", "opener.reveal_item",
    // event bus (listening is page-side; emitting goes through "emit" messages)
    "event.emit",
};

Json rect_position(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}}; }
Json rect_size(const Rect& r) { return Json{{"width", r.width}, {"height", r.height}}; }

Json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return Json{{"name", m->name},
              {"position", rect_position(m->geometry)},
              {"size", rect_size(m->geometry)},
              {"workArea", Json{{"position", rect_position(m->work_area)}, {"size", rect_size(m->work_area)}}},
              {"scaleFactor", m->scale}};
}

Result<Json> status_null(Status s) {
  if (!s) return std::move(s).take_error();
  return Json(nullptr);
}

Result<bool> bool_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_boolean())
    return Err{std::string("missing boolean argument ") + key};
  return args[key].get<bool>();
}

Result<int> int_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_number()) return Err{std::string("missing number argument ") + key};
  double v = args[key].get<double>();
  if (!std::isfinite(v) || v < -1e7 || v > 1e7) return Err{std::string("argument out of range: ") + key};
  return int(std::lround(v));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool is_granted_operation(std::string_view op) {
  return std::find(std::begin(kGranted), std::end(kGranted), op) != std::end(kGranted);
}

bool is_openable_address(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

void PageBridge::handle(const std::string& sender, const Json& message, Reply reply) {
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string())
    return reply(Err{"malformed message"});
  const std::string kind = message["kind"].get<std::string>();
  const Json empty = Json::object();
  const Json& args = message.contains("args") ? message["args"] : empty;

  if (kind == "invoke") {
    if (!message.contains("cmd") || !message["cmd"].is_string()) return reply(Err{"malformed command call"});
    return dispatcher_.call(message["cmd"].get<std::string>(), args, std::move(reply));
  }
  if (kind == "emit") {
    if (!message.contains("event") || !message["event"].is_string()) return reply(Err{"malformed event"});
    const std::string event = message["event"].get<std::string>();
    if (event.empty()) return reply(Err{"an event needs a name"});
    Json payload = message.contains("payload") ? message["payload"] : Json(nullptr);
    if (message.contains("target") && message["target"].is_string())
      host_.emit_to(message["target"].get<std::string>(), event, payload);
    else
      host_.emit(event, payload);
    return reply(Json(nullptr));
  }
  if (kind == "op") {
    if (!message.contains("op") || !message["op"].is_string()) return reply(Err{"malformed host operation"});
    return reply(host_operation(sender, message["op"].get<std::string>(), args));
  }
  reply(Err{"unknown message kind " + kind});
}

Result<Json> PageBridge::host_operation(const std::string& sender, const std::string& op, const Json& args) {
  if (!is_granted_operation(op)) return Err{"host operation " + op + " is not allowed"};

  if (op.starts_with("window.")) {
    if (op == "window.all_windows") {
      Json labels = Json::array();
      for (const char* l : {"main", "search"})
        if (host_.window(l)) labels.push_back(l);
      return labels;
    }
    if (op == "window.primary_monitor") return monitor_json(host_.primary_monitor());
    if (op == "window.available_monitors") {
      Json all = Json::array();
      for (const auto& m : host_.monitors()) all.push_back(monitor_json(m));
      return all;
    }
    if (op == "window.cursor_position") {
      auto [x, y] = host_.cursor_position();
      return Json{{"x", x}, {"y", y}};
    }
    if (op == "window.monitor_from_point") {
      auto x = int_arg(args, "x");
      auto y = int_arg(args, "y");
      if (!x) return std::move(x).take_error();
      if (!y) return std::move(y).take_error();
      return monitor_json(host_.monitor_at(*x, *y));
    }

    Window* w = host_.window(sender);
    if (!w) return Err{"window " + sender + " not found"};
    if (op == "window.title") return w->title();
    if (op == "window.theme") return std::string("light");
    if (op == "window.scale_factor") return w->scale_factor();
    if (op == "window.inner_position") return rect_position(w->inner_rect());
    if (op == "window.outer_position") return rect_position(w->outer_rect());
    if (op == "window.inner_size") return rect_size(w->inner_rect());
    if (op == "window.outer_size") return rect_size(w->outer_rect());
    if (op == "window.current_monitor") return monitor_json(w->current_monitor());
    if (op == "window.is_visible") return w->is_visible();
    if (op == "window.is_focused") return w->is_focused();
    if (op == "window.is_always_on_top") return w->is_always_on_top();
    // Both windows are created undecorated and fixed-size, and are never minimised or
    // maximised by the program.
    if (op == "window.is_decorated" || op == "window.is_resizable" || op == "window.is_maximized" ||
        op == "window.is_minimized")
      return false;
    if (op == "window.close") return status_null(w->close());
    if (op == "window.hide") return status_null(w->hide());
    if (op == "window.set_focus") return status_null(w->focus());
    if (op == "window.start_dragging") return status_null(w->start_dragging());
    if (op == "window.toggle_maximize") return status_null(w->toggle_maximize());
    if (op == "window.set_always_on_top" || op == "window.set_ignore_cursor_events") {
      auto on = bool_arg(args, "enabled");
      if (!on) return std::move(on).take_error();
      return status_null(op == "window.set_always_on_top" ? w->set_always_on_top(*on)
                                                          : w->set_ignore_cursor_events(*on));
    }
    if (op == "window.set_position") {
      auto x = int_arg(args, "x");
      auto y = int_arg(args, "y");
      if (!x) return std::move(x).take_error();
      if (!y) return std::move(y).take_error();
      return status_null(w->set_position(*x, *y));
    }
  }

  if (op == "autostart.is_enabled") {
    auto on = host_.autostart().is_enabled();
    if (!on) return std::move(on).take_error();
    return *on;
  }
  if (op == "autostart.enable") return status_null(host_.autostart().enable());
  if (op == "autostart.disable") return status_null(host_.autostart().disable());

  if (op.starts_with("shortcut.")) {
    if (!args.is_object() || !args.contains("shortcut") || !args["shortcut"].is_string())
      return Err{"missing string argument shortcut"};
    const std::string accel = args["shortcut"].get<std::string>();
    if (op == "shortcut.is_registered") return host_.is_hotkey_registered(accel);
    if (op == "shortcut.unregister") return status_null(host_.unregister_hotkey(accel));
    // A page cannot hand the core a function: a shortcut it registers is reported
    // back as an event that names the shortcut.
    Host* host = &host_;
    return status_null(host_.register_hotkey(accel, [host, accel] { host->emit("global-shortcut", accel); }));
  }

  if (op == "opener.open_url") {
    if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) return Err{"missing string argument url"};
    const std::string url = args["url"].get<std::string>();
    if (!is_openable_address(url)) return Err{"refusing to open " + url};
    return status_null(host_.open_uri(url));
  }
  if (op == "opener.reveal_item") {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) return Err{"missing string argument path"};
    return status_null(host_.reveal_file(args["path"].get<std::string>()));
  }
  if (op == "event.emit") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) return Err{"missing string argument event"};
    host_.emit(args["event"].get<std::string>(), args.contains("payload") ? args["payload"] : Json(nullptr));
    return Json(nullptr);
  }
  return Err{"host operation " + op + " is not available"};
}

}  // namespace lumo
