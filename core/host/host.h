#pragma once
// The web-view host: windows with web views, the command transport, the broadcast
// event bus, tray icon, global hotkey, start-at-login service, link opener, a
// background pool and UI-thread dispatch. Platform-neutral: implementations live in
// core/host/gtk (the real desktop) and core/host/fake (in-process, for core tests),
// both built on HostBase (host_base.h).
//
// Threading: every method marked "UI thread" must be called on the UI thread;
// dispatch(), spawn(), spawn_blocking() and emit() may be called from any thread.
// Every spawned task has finished, and its thread is joined, before the host is gone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  std::string name;
  Rect geometry;   // physical pixels
  Rect work_area;  // physical pixels
  double scale = 1.0;
};

// What a window looks like when created. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string page;  // path in the asset table, e.g. "/index.html"
  std::string title;
  int width = 800, height = 600;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  // Off for pages of plain text and boxes: without a GL compositor in the way their
  // frames are painted straight into the window, which is far cheaper where GL is
  // drawn in software.
  bool accelerated = true;
  bool visible = true;
  bool focused = true;
};

// A top-level window holding one web view. UI thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual const std::string& title() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual bool ignores_cursor_events() const = 0;
  virtual double scale_factor() const = 0;
  virtual Rect outer_rect() const = 0;  // physical pixels, frame included
  virtual Rect inner_rect() const = 0;  // physical pixels, client area

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status focus() = 0;
  virtual Status close() = 0;  // asks to close; the close handler may cancel it
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_ignore_cursor_events(bool on) = 0;
  virtual Status set_position(int x, int y) = 0;              // physical pixels
  virtual Status set_inner_size(double w, double h) = 0;      // logical pixels
  virtual Status start_dragging() = 0;
  virtual Status toggle_maximize() = 0;

  // Monitor holding the window (none if it can be found on no monitor).
  virtual std::optional<Monitor> current_monitor() const = 0;

  // Calls `on_change(seen)` on the UI thread with whether the user can see the window
  // (shown, not minimised, not wholly covered by other windows, the screen not
  // locked): once with the current state, then on every change. A later watch
  // replaces the earlier one. Hosts that cannot tell answer with an error.
  virtual Status watch_seen(std::function<void(bool seen)> on_change) {
    (void)on_change;
    return Err{"window visibility is not reported by this host"};
  }

  // Calls `then` once, on the UI thread, when the client area is `physical_height`
  // tall (within a pixel), or when `limit` has passed without that. At once when it
  // already is.
  virtual void when_inner_height(int physical_height, std::chrono::milliseconds limit,
                                 std::function<void()> then) = 0;
};

struct TrayItemSpec {
  std::string id;  // empty id = separator
  std::string label;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, straight alpha
  int width = 0, height = 0;
  std::vector<TrayItemSpec> items;
};

// Start-at-login registration of the program itself.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

// What the host calls back into. Set once before run().
struct HostCallbacks {
  // A page message (command call, event emit, window operation). `reply` must be
  // called exactly once with a JSON value or an error text. UI thread.
  std::function<void(const std::string& window_label, const Json& message,
                     std::function<void(Result<Json>)> reply)>
      on_page_message;
  // A window asks to close. Return false to keep it open. UI thread.
  std::function<bool(const std::string& window_label)> on_close_requested;
  // A tray menu item was chosen. UI thread.
  std::function<void(const std::string& item_id)> on_tray_item;
  // Runs once on the UI thread after the declared windows exist, before events are
  // delivered. An error ends start-up.
  std::function<Status()> setup;
};

class Host {
 public:
  virtual ~Host() = default;

  // Creates the declared windows, runs callbacks.setup and then the event loop.
  // Returns the exit status passed to exit(), or the set-up error.
  virtual Result<int> run(const std::vector<WindowSpec>& declared, HostCallbacks callbacks) = 0;
  // Ends the event loop with `status`. Any thread.
  virtual void exit(int status) = 0;

  // Runs fn on the UI thread. Any thread.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Runs fn on the background pool / a blocking worker. Any thread.
  virtual void spawn(std::function<void()> fn) = 0;
  virtual void spawn_blocking(std::function<void()> fn) = 0;

  // Broadcasts an event to every page, the sender included. Failures are ignored.
  // Any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Delivers an event to the page of one window only. Any thread.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // UI thread.
  virtual Window* window(std::string_view label) = 0;
  virtual Result<Window*> create_window(const WindowSpec& spec) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> monitor_at(int x, int y) = 0;  // physical pixels
  // The rectangle of the window that has the keyboard focus, any program's.
  virtual std::optional<Rect> foreground_window_rect() = 0;
  virtual std::pair<int, int> cursor_position() = 0;

  virtual Status create_tray(const TraySpec& spec) = 0;
  virtual Status set_tray_label(std::string_view item_id, std::string_view label) = 0;

  // Grabs a system-wide shortcut ("<Ctrl><Shift>space"); handler runs on the UI thread
  // once per key press: a held key does not repeat. A grab held by another program is
  // an error.
  virtual Status register_hotkey(std::string_view accelerator, std::function<void()> handler) = 0;
  virtual bool is_hotkey_registered(std::string_view accelerator) = 0;
  virtual Status unregister_hotkey(std::string_view accelerator) = 0;

  virtual AutostartService& autostart() = 0;

  // Opens an address with the system's default handler; reveals a file in its folder.
  virtual Status open_uri(std::string_view uri) = 0;
  virtual Status reveal_file(std::string_view path) = 0;
};

}  // namespace lumo
