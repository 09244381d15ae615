// System-wide shortcuts: passive X key grabs on the root window, acting once per press.
//
// A grab names a key code, and key codes move when the keyboard map changes: a layout
// switch, a remapped key, and the first key of a keyboard the server has not used yet
// (the core keyboard takes that keyboard's map, and every program hears of it). A
// shortcut keeps its grabs through such a change: new grabs are taken before old ones
// are let go, and only those that differ, so no press falls between the two.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace lumo::gtkhost {
namespace {

// X repeats a held key, and the hotkeys act once per press. GDK asks the server for
// detectable auto-repeat, so a held key arrives as presses with no release between
// them; a server without it sends each repeat as a release and a press with the same
// time stamp. The filter judges each press before it acts on it.
struct KeyHold {
  std::map<unsigned, uint32_t> down;  // key code -> time of its latest press
  unsigned released_code = 0;
  uint32_t released_at = 0;
  // A key seen down but quiet for longer than the repeat delay lost its release on the
  // way (a grab taken meanwhile): its next press is a new one, not a repeat.
  uint32_t repeat_window_ms = 660 + 500;

  // Records the event; true for a press that is a held key's repeat.
  bool repeat(const XKeyEvent& e) {
    unsigned code = e.keycode;
    auto time = uint32_t(e.time);
    if (e.type == KeyRelease) {
      down.erase(code);
      released_code = code;
      released_at = time;
      return false;
    }
    auto it = down.find(code);
    bool held = it != down.end() && uint32_t(time - it->second) <= repeat_window_ms;
    down[code] = time;
    return held || (code == released_code && time == released_at);
  }
};

using Grab = std::pair<unsigned, unsigned>;  // key code, modifier state

struct Shortcut {
  unsigned keyval = 0;
  unsigned modifiers = 0;  // the X modifiers the accelerator names
  std::set<Grab> grabbed;  // held on the root window
  std::shared_ptr<std::function<void()>> handler;
};

// UI thread only.
struct Shortcuts {
  Display* x = nullptr;
  GdkDisplay* display = nullptr;
  KeyHold hold;
  std::map<std::string, Shortcut> by_accelerator;
};
Shortcuts g_keys;

// The key code that types `keyval` (the lowest, in the first group if any), or 0.
unsigned keycode_for(unsigned keyval) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(g_keys.display), keyval, &keys, &n)) return 0;
  unsigned best = 0;
  bool best_first_group = false;
  for (gint i = 0; i < n; ++i) {
    unsigned code = keys[i].keycode;
    bool first_group = keys[i].group == 0;
    if (!best || (first_group && !best_first_group) || (first_group == best_first_group && code < best)) {
      best = code;
      best_first_group = first_group;
    }
  }
  g_free(keys);
  return best;
}

// Caps Lock, Num Lock and Scroll Lock: a shortcut acts whichever of them is on.
unsigned lock_modifiers() {
  return LockMask | XkbKeysymToModifiers(g_keys.x, XK_Num_Lock) | XkbKeysymToModifiers(g_keys.x, XK_Scroll_Lock);
}

// Every grab `s` needs under the current keyboard map.
std::set<Grab> wanted(const Shortcut& s) {
  std::set<Grab> out;
  unsigned code = keycode_for(s.keyval);
  if (!code) return out;
  unsigned locks = lock_modifiers() & ~s.modifiers & 0xff;
  // Every subset of the lock bits.
  for (unsigned extra = locks;; extra = (extra - 1) & locks) {
    out.insert({code, s.modifiers | extra});
    if (!extra) break;
  }
  return out;
}

// Takes the grabs of `want` that `s` lacks, then lets go of those it no longer wants.
// False when another program holds one of the new ones (that one is not kept).
bool regrab(Shortcut& s, const std::set<Grab>& want) {
  ::Window root = GDK_ROOT_WINDOW();
  bool all = true;
  for (const Grab& g : want) {
    if (s.grabbed.count(g)) continue;
    gdk_x11_display_error_trap_push(g_keys.display);
    XGrabKey(g_keys.x, int(g.first), g.second, root, False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(g_keys.display)) {
      all = false;
      continue;
    }
    s.grabbed.insert(g);
  }
  gdk_x11_display_error_trap_push(g_keys.display);
  for (auto it = s.grabbed.begin(); it != s.grabbed.end();) {
    if (want.count(*it)) {
      ++it;
      continue;
    }
    XUngrabKey(g_keys.x, int(it->first), it->second, root);
    it = s.grabbed.erase(it);
  }
  gdk_x11_display_error_trap_pop_ignored(g_keys.display);
  return all;
}

void keys_changed(GdkKeymap*, gpointer) {
  for (auto& [accel, s] : g_keys.by_accelerator)
    if (!regrab(s, wanted(s)))
      std::fprintf(stderr, "[hotkey] %s: a key of the new keyboard map is taken by another program\n", accel.c_str());
}

GdkFilterReturn on_root_key(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
  if (g_keys.hold.repeat(e->xkey) || e->type != KeyPress) return GDK_FILTER_CONTINUE;
  const Grab pressed{e->xkey.keycode, e->xkey.state & 0xff};
  for (auto& [accel, s] : g_keys.by_accelerator) {
    if (!s.grabbed.count(pressed)) continue;
    auto handler = s.handler;  // the handler may unregister its own shortcut
    (*handler)();
    break;
  }
  return GDK_FILTER_CONTINUE;
}

bool start_hotkeys() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  g_keys.display = display;
  g_keys.x = GDK_DISPLAY_XDISPLAY(display);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(g_keys.x, True, &detectable);
  unsigned delay = 0, interval = 0;
  if (XkbGetAutoRepeatRate(g_keys.x, XkbUseCoreKbd, &delay, &interval)) g_keys.hold.repeat_window_ms = delay + 500;
  gdk_window_add_filter(gdk_get_default_root_window(), on_root_key, nullptr);
  g_signal_connect(gdk_keymap_get_for_display(display), "keys-changed", G_CALLBACK(keys_changed), nullptr);
  return true;
}

}  // namespace

Status GtkHost::register_hotkey(std::string_view accelerator, std::function<void()> handler) {
  static const bool started = start_hotkeys();
  std::string accel(accelerator);
  if (!started) return Err{"HotKey cannot be registered without an X11 display: " + accel};
  if (g_keys.by_accelerator.count(accel)) return Err{"HotKey already registered: " + accel};

  Shortcut s;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &s.keyval, &mods);
  if (!s.keyval) return Err{"HotKey cannot be parsed: " + accel};
  // Super, Hyper and Meta live on whichever of Mod1..Mod5 the keyboard map says.
  gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(g_keys.display), &mods);
  s.modifiers = unsigned(mods) & 0xff;
  s.handler = std::make_shared<std::function<void()>>(std::move(handler));

  std::set<Grab> want = wanted(s);
  if (want.empty()) return Err{"HotKey has no key on this keyboard: " + accel};
  if (!regrab(s, want)) {
    regrab(s, {});
    return Err{"HotKey already registered: " + accel + " is taken by another program"};
  }
  g_keys.by_accelerator.emplace(accel, std::move(s));
  return Ok();
}

bool GtkHost::is_hotkey_registered(std::string_view accelerator) {
  return g_keys.by_accelerator.count(std::string(accelerator)) > 0;
}

Status GtkHost::unregister_hotkey(std::string_view accelerator) {
  auto it = g_keys.by_accelerator.find(std::string(accelerator));
  if (it == g_keys.by_accelerator.end()) return Ok();
  regrab(it->second, {});
  g_keys.by_accelerator.erase(it);
  return Ok();
}

}  // namespace lumo::gtkhost
