// Whether the user can see a window: mapped, not minimised (_NET_WM_STATE_HIDDEN),
// not wholly covered by other windows, and the screen not locked (the screensaver's
// ActiveChanged on the session bus). The pet page stops drawing while nobody can see it.
//
// Covered is told two ways. X's visibility notify works for windows of the screen's
// own depth, but a transparent (32-bit) window is redirected off screen by the X
// server's Composite extension, as is every window under a compositing manager, and
// such a window is always reported unobscured. So the window stack is read too: the
// top-level windows above ours (root's children, bottom to top), their rectangles
// checked against ours whenever one of them is mapped, unmapped, moved or restacked.

#include <algorithm>
#include <cstdio>

#include "core/host/gtk/covered.h"
#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#undef Status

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
    follow_stack();
    stacked_over_ = covered_by_stack();
    report();
  }

  ~SeenWatch() {
    if (stack_followed_) gdk_window_remove_filter(nullptr, on_x_event, this);
    if (restack_check_) g_source_remove(restack_check_);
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
    int seen = mapped_ && !iconified_ && !obscured_ && !stacked_over_ && !locked_ ? 1 : 0;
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
    self->stacked_over_ = self->covered_by_stack();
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

  // Changes among the root window's children (the top-level windows, or the window
  // manager's frames around them) arrive as structure events on the root.
  void follow_stack() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    ::Window root = DefaultRootWindow(x);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x, root, &attrs)) return;
    XSelectInput(x, root, attrs.your_event_mask | SubstructureNotifyMask);
    gdk_window_add_filter(nullptr, on_x_event, this);
    stack_followed_ = true;
  }

  static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    const XEvent* e = static_cast<const XEvent*>(native);
    switch (e->type) {
      case ConfigureNotify:
      case MapNotify:
      case UnmapNotify:
      case DestroyNotify:
      case CirculateNotify:
      case ReparentNotify:
        if (e->xany.window == DefaultRootWindow(e->xany.display) && !self->restack_check_)
          self->restack_check_ = g_idle_add(on_restack_check, self);
        break;
      default:
        break;
    }
    return GDK_FILTER_CONTINUE;
  }

  static gboolean on_restack_check(gpointer data) {
    auto* self = static_cast<SeenWatch*>(data);
    self->restack_check_ = 0;
    self->stacked_over_ = self->covered_by_stack();
    self->report();
    return G_SOURCE_REMOVE;
  }

  // Whether the windows above ours in the stack together hide every pixel of it that
  // lies on the screen. A window counts only when it is viewable and paints opaquely:
  // one of another depth than the root's (a transparent one) may let ours show through.
  bool covered_by_stack() const {
    if (!window_ || !mapped_) return false;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    ::Window self = GDK_WINDOW_XID(gdk);
    ::Window root = DefaultRootWindow(x);
    gdk_x11_display_error_trap_push(display);
    bool covered = false;
    XWindowAttributes root_attrs, own;
    ::Window top = self;
    int x0 = 0, y0 = 0;
    ::Window ignored;
    if (XGetWindowAttributes(x, root, &root_attrs) && XGetWindowAttributes(x, self, &own) &&
        top_level_of(x, root, &top) && XTranslateCoordinates(x, self, root, 0, 0, &x0, &y0, &ignored)) {
      // Only the part on the screen can be seen.
      const int left = std::max(x0, 0), top_edge = std::max(y0, 0);
      const int right = std::min(x0 + own.width, root_attrs.width);
      const int bottom = std::min(y0 + own.height, root_attrs.height);
      Box target{left, top_edge, right - left, bottom - top_edge};
      covered = wholly_covered(target, boxes_above(x, root, top, root_attrs.depth));
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return covered;
  }

  // The root's child that holds `*window` (the window manager's frame, or the window itself).
  static bool top_level_of(Display* x, ::Window root, ::Window* window) {
    for (int depth = 0; depth < 64; ++depth) {
      ::Window root_out = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(x, *window, &root_out, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == root) return true;
      if (parent == 0) return false;
      *window = parent;
    }
    return false;
  }

  static std::vector<Box> boxes_above(Display* x, ::Window root, ::Window top, int root_depth) {
    std::vector<Box> out;
    ::Window root_out = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, root, &root_out, &parent, &children, &n)) return out;
    bool above = false;
    for (unsigned int i = 0; i < n; ++i) {  // bottom to top
      if (children[i] == top) {
        above = true;
        continue;
      }
      XWindowAttributes a;
      if (!above || !XGetWindowAttributes(x, children[i], &a)) continue;
      if (a.map_state != IsViewable || a.c_class != InputOutput || a.depth != root_depth) continue;
      out.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
    }
    if (children) XFree(children);
    return out;
  }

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
  bool stacked_over_ = false;
  bool stack_followed_ = false;
  guint restack_check_ = 0;
  int reported_ = -1;
};

void WebWindow::SeenWatchDelete::operator()(SeenWatch* watch) const { delete watch; }

Status WebWindow::watch_seen(std::function<void(bool seen)> on_change) {
  seen_.reset();
  seen_.reset(new SeenWatch(window_, std::move(on_change)));
  return Ok();
}

}  // namespace lumo::gtkhost
