// Key events the web views would lose around a window that hides and shows again.
//
// A web view keeps its own count of keys down: it marks a key press as a repeat when it
// saw no release since the last press of that key, and a key press it leaves unused comes
// back to GTK with the view armed to pass exactly that event on. Both go wrong when the
// window hides between a key's press and what follows it, as the launcher does when it
// goes back from its settings:
// - GTK drops key events of a hidden window before they reach the view: a returning
//   press leaves the view armed, and the view swallows the next real press (the first
//   letter typed after the window is shown again);
// - the release goes to whichever window has the keyboard then, and the next press of
//   the key, the window shown again, counts as the key still held down.

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#undef Status

namespace lumo::gtkhost {
namespace {

// The last key press a toplevel's view received whose release it has not seen yet.
constexpr char kUnreleased[] = "lumo-unreleased-key";

WebWindow* window_of_event(const GdkEventKey* event) {
  if (!event->window) return nullptr;
  gpointer toplevel = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(event->window), &toplevel);
  return toplevel ? web_window_of(static_cast<GtkWidget*>(toplevel)) : nullptr;
}

void free_event(gpointer event) { gdk_event_free(static_cast<GdkEvent*>(event)); }

gint watch_key(GtkWidget*, GdkEventKey* event, gpointer) {
  WebWindow* w = window_of_event(event);
  if (!w) return FALSE;
  GObject* toplevel = G_OBJECT(w->gtk_window());
  const bool viewable = gdk_window_is_viewable(event->window);
  if (event->type == GDK_KEY_PRESS) {
    g_object_set_data_full(toplevel, kUnreleased, gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), free_event);
  } else if (event->type == GDK_KEY_RELEASE && viewable) {
    g_object_set_data(toplevel, kUnreleased, nullptr);
  }
  if (event->type != GDK_KEY_PRESS || viewable) return FALSE;
  // A press GTK is about to drop: handed to the view itself, which disarms.
  GtkWidget* view = GTK_WIDGET(w->view());
  GTK_WIDGET_GET_CLASS(view)->key_press_event(view, event);
  return TRUE;
}

bool key_is_down(GdkDisplay* display, guint16 keycode) {
  char keys[32] = {};
  XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
  return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// The window has the keyboard again: a key its view still counts as down but that is up
// now was released elsewhere, and the view is told so. A key still held stays held.
gboolean release_keys_let_go_elsewhere(GtkWidget* toplevel, GdkEventFocus*, gpointer) {
  auto* pressed = static_cast<GdkEvent*>(g_object_get_data(G_OBJECT(toplevel), kUnreleased));
  WebWindow* w = web_window_of(toplevel);
  if (!pressed || !w || key_is_down(gtk_widget_get_display(toplevel), pressed->key.hardware_keycode)) return FALSE;
  GdkEvent* release = gdk_event_copy(pressed);
  g_object_set_data(G_OBJECT(toplevel), kUnreleased, nullptr);
  release->key.type = GDK_KEY_RELEASE;
  GtkWidget* view = GTK_WIDGET(w->view());
  GTK_WIDGET_GET_CLASS(view)->key_release_event(view, &release->key);
  gdk_event_free(release);
  return FALSE;
}

}  // namespace

void install_key_watch() {
  // Key snoopers are the one place that sees an event GTK is about to drop for a hidden window.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_key_snooper_install(watch_key, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void mend_lost_key_releases(GtkWidget* toplevel) {
  g_signal_connect_after(toplevel, "focus-in-event", G_CALLBACK(release_keys_let_go_elsewhere), nullptr);
}

}  // namespace lumo::gtkhost
