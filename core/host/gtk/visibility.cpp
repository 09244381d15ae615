// Whether the user can see a window: mapped, not minimised (_NET_WM_STATE_HIDDEN),
// not wholly covered by other windows (X's visibility notify), and the screen not
// locked (the screensaver's ActiveChanged on the session bus). The pet page stops
// drawing while nobody can see it.

#include <cstdio>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {

class SeenWatch {
 public:
  SeenWatch(GtkWidget* window, std::function<void(bool)> on_change)
      : window_(window), on_change_(std::move(on_change)) {
    mapped_ = gtk_widget_get_mapped(window);
    if (GdkWindow* gdk = gtk_widget_get_window(window))
      iconified_ = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    gtk_widget_add_events(window, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    handlers_[0] = g_signal_connect(window, "visibility-notify-event", G_CALLBACK(on_visibility), this);
    handlers_[1] = g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), this);
    handlers_[2] = g_signal_connect(window, "map-event", G_CALLBACK(on_map), this);
    handlers_[3] = g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap), this);
    handlers_[4] = g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    cancel_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus, this);
    report();
  }

  ~SeenWatch() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (window_)
      for (gulong h : handlers_) g_signal_handler_disconnect(window_, h);
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
      g_object_unref(bus_);
    }
  }

  SeenWatch(const SeenWatch&) = delete;
  SeenWatch& operator=(const SeenWatch&) = delete;

 private:
  void report() {
    if (!window_) return;
    int seen = mapped_ && !iconified_ && !obscured_ && !locked_ ? 1 : 0;
    if (seen == reported_) return;
    reported_ = seen;
    on_change_(seen == 1);
  }

  static gboolean on_visibility(GtkWidget*, GdkEventVisibility* e, gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    self->obscured_ = e->state == GDK_VISIBILITY_FULLY_OBSCURED;
    self->report();
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    self->iconified_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    self->report();
    return FALSE;
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    self->mapped_ = true;
    self->report();
    return FALSE;
  }

  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    self->mapped_ = false;
    // A window mapped again is told how much of it shows; until then it counts as uncovered.
    self->obscured_ = false;
    self->report();
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) { static_cast<SeenWatch*>(data)->window_ = nullptr; }

  // The screensaver's signal, from the name's owner only (GDBus matches a well-known
  // sender against its current owner), so no other program on the bus can pause the pet.
  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        std::fprintf(stderr, "[lumo] screen lock not followed: %s\n", error->message);
      g_error_free(error);
      return;
    }
    auto* self = static_cast<SeenWatch*>(data);
    self->bus_ = bus;
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
      self->subscriptions_.push_back(g_dbus_connection_signal_subscribe(
          bus, name, name, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_active_changed, self,
          nullptr));
    }
  }

  static void on_active_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    auto* self = static_cast<SeenWatch*>(data);
    self->locked_ = active != FALSE;
    self->report();
  }

  GtkWidget* window_;
  std::function<void(bool)> on_change_;
  gulong handlers_[5] = {};
  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  bool mapped_ = false;
  bool iconified_ = false;
  bool obscured_ = false;
  bool locked_ = false;
  int reported_ = -1;
};

void WebWindow::SeenWatchDelete::operator()(SeenWatch* watch) const { delete watch; }

Status WebWindow::watch_seen(std::function<void(bool seen)> on_change) {
  seen_.reset();
  seen_.reset(new SeenWatch(window_, std::move(on_change)));
  return Ok();
}

}  // namespace lumo::gtkhost
