/*
 * Takes messages from pages and routes them by kind to the command dispatcher, the host's event
 * bus or a host operation. A host operation passes through is_denied, then the window mask of its
 * row, then argument decoding, and only then reaches the row's handler with an OpContext. The rows
 * live in one table that operations() builds on first use and that stays unchanged afterwards.
 * Small adapters turn window calls, geometry and Status values into the JSON or error that goes
 * back through the reply.
 */
#include "core/app/page_bridge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/host/window_labels.h"
#include "core/module/accelerator.h"
#include "core/module/app_config.h"
#include "core/module/emitter.h"
#include "core/platform/desktop_notification.h"

namespace lumo {
namespace {

Json rect_position(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}}; }
Json rect_size(const Rect& r) { return Json{{"width", r.width}, {"height", r.height}}; }

// An empty optional becomes JSON null, so a page must test for null before reading any field.
Json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return Json{{"name", m->name},
              {"position", rect_position(m->geometry)},
              {"size", rect_size(m->geometry)},
              {"workArea", Json{{"position", rect_position(m->work_area)}, {"size", rect_size(m->work_area)}}},
              {"scaleFactor", m->scale}};
}

// Gives a Status, which has no value of its own, the shape of an answer: success becomes JSON null
// and an error passes through unchanged.
Result<Json> status_null(Status s) {
  if (!s) return std::move(s).take_error();
  return Json(nullptr);
}

// A decoded number as a pixel coordinate.
Result<int> coordinate(const Json& args, const char* key) {
  // The argument must already be decoded as a Number, since get throws on other types. The range
  // is checked before rounding because a double outside int's range has no valid conversion, and
  // isfinite is needed because NaN would pass both comparisons. Halves round away from zero: 70.5
  // gives 71 and -70.5 gives -71, while 20000000 is refused.
  double v = args[key].get<double>();
  if (!std::isfinite(v) || v < -1e7 || v > 1e7) return Err{std::string("argument out of range: ") + key};
  return int(std::lround(v));
}

// tolower is undefined for negative values other than EOF, and bytes above 127 are negative where
// char is signed, hence the cast to unsigned char.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A reminder's text is at most 40 characters; this leaves room for any short notice.
constexpr size_t kNotificationTitleMax = 512;

// Windows an operation may be granted to.
enum Windows : unsigned { kMain = 1, kSearch = 2, kBoth = kMain | kSearch };

// An unknown label gives 0, which shares no bit with any mask, so such a window is granted
// nothing.
unsigned window_bit(std::string_view label) {
  if (label == labels::kMain) return kMain;
  if (label == labels::kSearch) return kSearch;
  return 0;
}

// The members are references to the caller's objects and hold only while the handler runs. A
// handler that leaves a callback behind must copy what the callback needs.
struct OpContext {
  Host& host;
  const std::string& sender;
  const Json& args;  // decoded: exactly the declared keys
};

using OpHandler = std::function<Result<Json>(const OpContext&)>;

// `windows` is a mask of Windows bits. `op` is a view, so it must name text that outlives the
// table, such as a literal.
struct HostOperation {
  std::string_view op;
  std::vector<ArgSpec> args;
  unsigned windows;
  OpHandler handler;
};

// Operations on the sender's own window.
OpHandler on_window(std::function<Result<Json>(Window&, const Json& args)> fn) {
  // The window is looked up by the sender's label on each call, so one row serves both windows,
  // and a window that is gone gives an error instead of a stale pointer.
  return [fn = std::move(fn)](const OpContext& c) -> Result<Json> {
    Window* w = c.host.window(c.sender);
    if (!w) return Err{"window " + c.sender + " not found"};
    return fn(*w, c.args);
  };
}

// For reads that cannot fail: whatever fn returns becomes a successful answer, and the unused
// arguments are dropped.
OpHandler window_read(std::function<Json(Window&)> fn) {
  return on_window([fn = std::move(fn)](Window& w, const Json&) -> Result<Json> { return fn(w); });
}

// For actions without arguments. The page gets null on success or the window's own error text.
OpHandler window_act(std::function<Status(Window&)> fn) {
  return on_window([fn = std::move(fn)](Window& w, const Json&) { return status_null(fn(w)); });
}

// The host operations pages may call directly. The ones that move the pet's window,
// switch its pass-through and keep-above, follow the global cursor, or raise a desktop
// notification (a reminder firing) are the pet page's alone.
const std::vector<HostOperation>& operations() {
  using enum ArgType;
  // The lambda runs once, on the first call. Because the vector is const from then on, the row
  // pointers given out by find_operation stay valid.
  static const std::vector<HostOperation> kOperations = [] {
    // Specs shared by several rows; each row gets its own copy. Leaving out the third field makes
    // an argument required.
    const std::vector<ArgSpec> point{{"x", Number}, {"y", Number}};
    const std::vector<ArgSpec> enabled{{"enabled", Bool}};
    const std::vector<ArgSpec> shortcut{{"shortcut", String}};
    std::vector<HostOperation> ops = {
        // window: reads
        {"window.title", {}, kBoth, window_read([](Window& w) { return Json(w.title()); })},
        {"window.theme", {}, kBoth, window_read([](Window&) { return Json("light"); })},
        {"window.scale_factor", {}, kMain, window_read([](Window& w) { return Json(w.scale_factor()); })},
        {"window.inner_position", {}, kBoth, window_read([](Window& w) { return rect_position(w.inner_rect()); })},
        {"window.outer_position", {}, kMain, window_read([](Window& w) { return rect_position(w.outer_rect()); })},
        {"window.inner_size", {}, kBoth, window_read([](Window& w) { return rect_size(w.inner_rect()); })},
        {"window.outer_size", {}, kBoth, window_read([](Window& w) { return rect_size(w.outer_rect()); })},
        {"window.current_monitor", {}, kBoth, window_read([](Window& w) { return monitor_json(w.current_monitor()); })},
        {"window.primary_monitor", {}, kBoth,
         [](const OpContext& c) -> Result<Json> { return monitor_json(c.host.primary_monitor()); }},
        {"window.monitor_from_point", point, kBoth,
         [](const OpContext& c) -> Result<Json> {
           // Both values are converted before either is tested, and when both are out of range the
           // page is told about x.
           auto x = coordinate(c.args, "x");
           auto y = coordinate(c.args, "y");
           if (!x) return std::move(x).take_error();
           if (!y) return std::move(y).take_error();
           return monitor_json(c.host.monitor_at(*x, *y));
         }},
        {"window.available_monitors", {}, kBoth,
         [](const OpContext& c) -> Result<Json> {
           // Starting from an array means that a host without monitors answers [] and not null.
           Json all = Json::array();
           for (const auto& m : c.host.monitors()) all.push_back(monitor_json(m));
           return all;
         }},
        {"window.cursor_position", {}, kMain,
         [](const OpContext& c) -> Result<Json> {
           auto [x, y] = c.host.cursor_position();
           return Json{{"x", x}, {"y", y}};
         }},
        {"window.is_visible", {}, kBoth, window_read([](Window& w) { return Json(w.is_visible()); })},
        {"window.is_focused", {}, kBoth, window_read([](Window& w) { return Json(w.is_focused()); })},
        {"window.is_always_on_top", {}, kBoth, window_read([](Window& w) { return Json(w.is_always_on_top()); })},
        {"window.all_windows", {}, kBoth,
         [](const OpContext& c) -> Result<Json> {
           // Gives labels, not window details, in a fixed order with main first. A label without a
           // window is left out.
           Json open = Json::array();
           for (std::string_view l : {labels::kMain, labels::kSearch})
             if (c.host.window(l)) open.push_back(l);
           return open;
         }},
        // window: actions
        {"window.close", {}, kBoth, window_act([](Window& w) { return w.close(); })},
        {"window.hide", {}, kBoth, window_act([](Window& w) { return w.hide(); })},
        {"window.set_focus", {}, kMain, window_act([](Window& w) { return w.focus(); })},
        // Whether the user can see the sender's window, told to its page alone as
        // "window-seen" {seen}: now, and on every change.
        {"window.watch_seen", {}, kMain,
         [](const OpContext& c) -> Result<Json> {
           // Written out instead of using window_act, because the callback needs the host and the
           // sender's label as well as the window.
           Window* w = c.host.window(c.sender);
           if (!w) return Err{"window " + c.sender + " not found"};
           // The callback is called again after this handler has returned, when the OpContext is
           // gone. It therefore binds the host itself and copies the label; capturing c would
           // leave a dangling reference.
           Host& host = c.host;
           return status_null(w->watch_seen([&host, label = c.sender](bool seen) {
             host.emit_to(label, events::kWindowSeen, Json{{"seen", seen}});
           }));
         }},
        {"window.start_dragging", {}, kBoth, window_act([](Window& w) { return w.start_dragging(); })},
        {"window.toggle_maximize", {}, kBoth, window_act([](Window& w) { return w.toggle_maximize(); })},
        {"window.set_always_on_top", enabled, kMain,
         on_window([](Window& w, const Json& a) { return status_null(w.set_always_on_top(a["enabled"].get<bool>())); })},
        {"window.set_ignore_cursor_events", enabled, kMain,
         on_window([](Window& w, const Json& a) {
           return status_null(w.set_ignore_cursor_events(a["enabled"].get<bool>()));
         })},
        {"window.set_position", point, kMain,
         on_window([](Window& w, const Json& a) -> Result<Json> {
           // Both coordinates are checked before the window is touched, so a bad y does not leave
           // it moved along x alone.
           auto x = coordinate(a, "x");
           auto y = coordinate(a, "y");
           if (!x) return std::move(x).take_error();
           if (!y) return std::move(y).take_error();
           return status_null(w.set_position(*x, *y));
         })},
        // start at login
        {"autostart.is_enabled", {}, kBoth,
         [](const OpContext& c) -> Result<Json> {
           // Failing to read the setting is reported as an error, so a page can tell it apart from
           // a plain false.
           auto on = c.host.autostart().is_enabled();
           if (!on) return std::move(on).take_error();
           return *on;
         }},
        {"autostart.enable", {}, kBoth, [](const OpContext& c) { return status_null(c.host.autostart().enable()); }},
        {"autostart.disable", {}, kBoth, [](const OpContext& c) { return status_null(c.host.autostart().disable()); }},
        // global shortcut
        {"shortcut.is_registered", shortcut, kBoth,
         [](const OpContext& c) -> Result<Json> {
           return c.host.is_hotkey_registered(c.args["shortcut"].get<std::string>());
         }},
        {"shortcut.unregister", shortcut, kBoth,
         [](const OpContext& c) { return status_null(c.host.unregister_hotkey(c.args["shortcut"].get<std::string>())); }},
        // A page cannot hand the core a function: a shortcut it registers is reported
        // back as an event that names the shortcut.
        {"shortcut.register", shortcut, kBoth,
         [](const OpContext& c) {
           // The callback fires after the handler has returned, so it owns copies of the text and
           // the emitter. The payload is the page's own spelling of the shortcut, which lets the
           // page match the event to what it registered.
           const std::string accel = c.args["shortcut"].get<std::string>();
           Emitter emit(c.host);
           return status_null(
               c.host.register_hotkey(accel, [emit, accel] { emit(events::kGlobalShortcut, accel); }));
         }},
        // link opener
        {"opener.open_url", {{"url", String}}, kBoth,
         [](const OpContext& c) -> Result<Json> {
           const std::string url = c.args["url"].get<std::string>();
           // The test comes before the host sees the address, so a refused scheme opens nothing.
           if (!is_openable_address(url)) return Err{"refusing to open " + url};
           return status_null(c.host.open_uri(url));
         }},
        {"opener.reveal_item", {{"path", String}}, kBoth,
         [](const OpContext& c) { return status_null(c.host.reveal_file(c.args["path"].get<std::string>())); }},
        // desktop notifications: answered once the request is on its way; a missing or
        // refusing notification service is only logged.
        {"notification.send", {{"title", String}}, kMain,
         [](const OpContext& c) -> Result<Json> {
           std::string title = c.args["title"].get<std::string>();
           // size() counts bytes, not characters. A title of 170 Chinese characters takes 510
           // bytes in UTF-8 and passes, while 171 take 513 and are refused.
           if (title.empty() || title.size() > kNotificationTitleMax)
             return Err{"a notification title has 1 to " + std::to_string(kNotificationTitleMax) + " bytes"};
           // The callback captures nothing, so it does not depend on the title or the context
           // still existing when the status arrives.
           send_desktop_notification(std::string(config::kProductName), title, [](Status s) {
             if (!s) std::fprintf(stderr, "[notify] desktop notification not shown: %s\n", s.error().c_str());
           });
           return Json(nullptr);
         }},
        // event bus (listening is page-side; emitting goes through "emit" messages)
        {"event.emit", {{"event", String}, {"payload", Any, true}}, kBoth,
         [](const OpContext& c) -> Result<Json> {
           // Decoding stores null for a payload that was left out, so the key can be indexed here
           // and the event then carries null.
           c.host.emit(c.args["event"].get<std::string>(), c.args["payload"]);
           return Json(nullptr);
         }},
    };
    // Both windows are created undecorated and fixed-size, and are never minimised
    // or maximised by the program.
    for (std::string_view op : {"window.is_decorated", "window.is_resizable", "window.is_maximized", "window.is_minimized"})
      ops.push_back({op, {}, kBoth, window_read([](Window&) { return Json(false); })});
    return ops;
  }();
  return kOperations;
}

// Denials, checked before any grant. No page may unregister or take over the core's
// own shortcut, whatever the spelling of the accelerator.
bool is_denied(std::string_view op, const Json& args) {
  // Only taking or releasing the shortcut is denied; asking shortcut.is_registered about it is
  // not.
  if (op == "shortcut.register" || op == "shortcut.unregister") {
    // This runs on the raw arguments, before decoding, so it has to check the types itself. A
    // shortcut that is missing or not a string is not denied here; decode_args turns it down
    // later.
    auto it = args.is_object() ? args.find("shortcut") : args.end();
    if (it != args.end() && it->is_string() && same_accelerator(it->get<std::string>(), config::kSearchShortcut))
      return true;
  }
  return false;
}

// The first match wins, so a second row with the same name would never be reached.
const HostOperation* find_operation(std::string_view op) {
  for (const auto& o : operations())
    if (o.op == op) return &o;
  return nullptr;
}

}  // namespace

// The masks decide: window.set_position has kMain, and 1 & 2 is 0 for the search window, while
// window.hide has kBoth, and 3 & 2 is 2. An unknown operation has no row and gives false.
bool is_granted_operation(std::string_view op, std::string_view window) {
  const HostOperation* o = find_operation(op);
  return o && (o->windows & window_bit(window));
}

// Only the text before the first colon counts, and it must match a whole scheme. HTTPS: passes
// because case is folded; file:, a leading space or an address without a colon does not.
bool is_openable_address(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// Each branch returns right after its reply, which keeps it to one answer per message. The shape
// is checked before any field is read, since get throws on a wrong type.
void PageBridge::handle(const std::string& sender, const Json& message, Reply reply) {
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string())
    return reply(Err{"malformed message"});
  const std::string kind = message["kind"].get<std::string>();
  // `args` is a reference, so the fallback has to be a named object that lives as long as the
  // function. Both arms are const lvalues, so the message's arguments are not copied.
  const Json empty = Json::object();
  const Json& args = message.contains("args") ? message["args"] : empty;

  // The reply moves to the dispatcher, which may run it from a pool thread after handle has
  // returned. The other kinds are answered before it returns.
  if (kind == "invoke") {
    if (!message.contains("cmd") || !message["cmd"].is_string()) return reply(Err{"malformed command call"});
    return dispatcher_.call(message["cmd"].get<std::string>(), args, std::move(reply));
  }
  if (kind == "emit") {
    if (!message.contains("event") || !message["event"].is_string()) return reply(Err{"malformed event"});
    const std::string event = message["event"].get<std::string>();
    if (event.empty()) return reply(Err{"an event needs a name"});
    Json payload = message.contains("payload") ? message["payload"] : Json(nullptr);
    // A target that is absent or not a string means a broadcast to the whole bus.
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

// An unknown operation, a window without the grant and a denied shortcut all get the same text,
// and all are settled before the arguments are decoded.
Result<Json> PageBridge::host_operation(const std::string& sender, const std::string& op, const Json& args) {
  const std::string refused = "host operation " + op + " is not allowed";
  if (is_denied(op, args) || !is_granted_operation(op, sender)) return Err{refused};
  // The dereference relies on the check above: is_granted_operation is true only when
  // find_operation found a row.
  const HostOperation& row = *find_operation(op);
  auto decoded = decode_args(row.op, row.args, args);
  if (!decoded) return std::move(decoded).take_error();
  // `decoded` is a local that the context refers to, so the handler has to finish with it before
  // this returns.
  return row.handler(OpContext{host_, sender, *decoded});
}

}  // namespace lumo
