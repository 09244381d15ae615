// System-wide shortcuts through keybinder (an X11 key grab), acting once per press.

#include <keybinder.h>

#include <cstdint>

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#undef Status

namespace lumo::gtkhost {
namespace {

// X repeats a held key, and the hotkeys act once per press. GDK asks the server for
// detectable auto-repeat, so a held key arrives as presses with no release between
// them; a server without it sends each repeat as a release and a press with the same
// time stamp. Keybinder's filter on the root window calls the handlers; this filter is
// installed before it, so each press has been judged by the time a handler runs.
struct KeyHold {
  std::map<unsigned, uint32_t> down;  // key code -> time of its latest press
  unsigned released_code = 0;
  uint32_t released_at = 0;
  // A key seen down but quiet for longer than the repeat delay lost its release on the
  // way (a grab taken meanwhile): its next press is a new one, not a repeat.
  uint32_t repeat_window_ms = 660 + 500;
  bool repeating = false;
};
KeyHold g_hold;  // UI thread

GdkFilterReturn track_key_hold(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
  unsigned code = e->xkey.keycode;
  auto time = uint32_t(e->xkey.time);
  if (e->type == KeyPress) {
    auto it = g_hold.down.find(code);
    bool held = it != g_hold.down.end() && uint32_t(time - it->second) <= g_hold.repeat_window_ms;
    g_hold.repeating = held || (code == g_hold.released_code && time == g_hold.released_at);
    g_hold.down[code] = time;
  } else {
    g_hold.down.erase(code);
    g_hold.released_code = code;
    g_hold.released_at = time;
  }
  return GDK_FILTER_CONTINUE;
}

void start_hotkeys() {
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x, True, &detectable);
    unsigned delay = 0, interval = 0;
    if (XkbGetAutoRepeatRate(x, XkbUseCoreKbd, &delay, &interval)) g_hold.repeat_window_ms = delay + 500;
  }
  gdk_window_add_filter(gdk_get_default_root_window(), track_key_hold, nullptr);
  keybinder_init();
}

void on_hotkey(const char*, void* data) {
  if (g_hold.repeating) return;
  (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

Status GtkHost::register_hotkey(std::string_view accelerator, std::function<void()> handler) {
  static bool initialised = false;
  if (!initialised) {
    start_hotkeys();
    initialised = true;
  }
  std::string accel(accelerator);
  if (hotkeys_.count(accel)) return Err{"HotKey already registered: " + accel};
  auto fn = std::make_unique<std::function<void()>>(std::move(handler));
  if (!keybinder_bind(accel.c_str(), on_hotkey, fn.get()))
    return Err{"HotKey already registered: " + accel + " is taken by another program"};
  hotkeys_[accel] = std::move(fn);
  return Ok();
}

bool GtkHost::is_hotkey_registered(std::string_view accelerator) { return hotkeys_.count(std::string(accelerator)) > 0; }

Status GtkHost::unregister_hotkey(std::string_view accelerator) {
  auto it = hotkeys_.find(std::string(accelerator));
  if (it == hotkeys_.end()) return Ok();
  keybinder_unbind(it->first.c_str(), on_hotkey);
  hotkeys_.erase(it);
  return Ok();
}

}  // namespace lumo::gtkhost
