// The desktop around the windows: monitors with their work areas and scale, the
// pointer's position, and the rectangle of whichever program's window has the focus.

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace lumo::gtkhost {

// GDK reports geometry in logical units; both rectangles are multiplied by the monitor's scale,
// origin included, so a 1920x1080 monitor at scale 2 comes out as 3840x2160.
Monitor GtkHost::monitor_info(GdkMonitor* m) {
  Monitor out;
  int s = gdk_monitor_get_scale_factor(m);
  GdkRectangle g, wa;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  const char* model = gdk_monitor_get_model(m);
  out.name = model ? model : "";
  out.geometry = scaled(g, s);
  out.work_area = scaled(wa, s);
  out.scale = s;
  return out;
}

std::optional<Monitor> GtkHost::primary_monitor() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  // A desktop may name no primary monitor; the first one listed then stands in, and the result is
  // empty only when there is none.
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return std::nullopt;
  return monitor_info(m);
}

std::vector<Monitor> GtkHost::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) out.push_back(monitor_info(gdk_display_get_monitor(d, i)));
  return out;
}

std::optional<Monitor> GtkHost::monitor_at(int x, int y) {
  for (auto& m : monitors()) {
    const Rect& g = m.geometry;
    // Takes scaled coordinates, as cursor_position returns them. Right and bottom edges are
    // exclusive: with x 0 and width 1920, 1919 is inside and 1920 is not. Where monitors overlap,
    // the first listed wins.
    if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) return m;
  }
  return std::nullopt;
}

std::optional<Rect> GtkHost::foreground_window_rect() {
  GdkDisplay* d = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(d)) return std::nullopt;
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  // True means look up only: None comes back when no client has ever created this atom.
  Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", True);
  if (active == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* prop = nullptr;
  // The call also returns Success for a property that is not set, so the pointer and item count
  // are checked too.
  if (XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &prop) !=
          Success ||
      !prop || n == 0) {
    // Xlib can allocate a buffer even for zero items.
    if (prop) XFree(prop);
    return std::nullopt;
  }
  ::Window xid = *reinterpret_cast<::Window*>(prop);
  XFree(prop);
  if (xid == None) return std::nullopt;
  // The window belongs to any program and may close at any moment; untrapped, the resulting X
  // error would end this process.
  gdk_x11_display_error_trap_push(d);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(d, xid);
  std::optional<Rect> out;
  if (foreign) {
    GdkRectangle r;
    gdk_window_get_frame_extents(foreign, &r);
    int s = gdk_window_get_scale_factor(foreign);
    out = scaled(r, s);
    g_object_unref(foreign);
  }
  gdk_x11_display_error_trap_pop_ignored(d);
  return out;
}

std::pair<int, int> GtkHost::cursor_position() {
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  int x = 0, y = 0;
  GdkScreen* screen = nullptr;
  gdk_device_get_position(pointer, &screen, &x, &y);
  int s = 1;
  // The pointer position is logical as well: (500, 300) on a scale 2 monitor becomes (1000, 600).
  if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y)) s = gdk_monitor_get_scale_factor(m);
  return {x * s, y * s};
}

}  // namespace lumo::gtkhost
