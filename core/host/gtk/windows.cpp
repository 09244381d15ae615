// The program's windows: a GTK toplevel holding one WebKit web view each, and the
// window operations the core and the pages ask for.

#include "core/host/gtk/gtk_internal.h"

#include <cmath>

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#undef Status

namespace lumo::gtkhost {
namespace {

// Builds the program's windows and carries out the operations asked of them through GTK, GDK and
// X11. make_window stores a bare WebWindow pointer on the toplevel under "lumo-window", and the
// signal handlers get back to the object through it, doing nothing once it is cleared. A close
// request goes to the host's close_requested first, and only a true answer lets GTK go on to
// destroy the window. Sizes and positions cross between GTK's logical pixels and physical ones by
// the window's whole-number scale factor.
gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = web_window_of(widget);
  if (!w) return FALSE;
  return static_cast<GtkHost*>(data)->close_requested(w->label()) ? FALSE : TRUE;  // TRUE stops the close
}

void on_destroy(GtkWidget* widget, gpointer data) {
  if (auto* w = web_window_of(widget)) static_cast<GtkHost*>(data)->window_destroyed(w->label());
}

void on_realize(GtkWidget* widget, gpointer) {
  if (auto* w = web_window_of(widget)) w->apply_pass_through();
}


// One pending when_inner_height: whichever of the size change and the time limit comes
// first ends it. The widget is kept alive until then.
struct HeightWait {
  GtkWidget* widget;
  // In physical pixels, unlike the heights GTK reports.
  int height;
  std::function<void()> then;
  gulong handler = 0;
  guint timer = 0;
};

// One pixel of slack is needed because a scaled height moves in steps: at scale 2 a wanted 601 is
// met by 300 * 2 = 600, and could never be met exactly.
bool height_reached(GtkWidget* widget, int physical) {
  return std::abs(gtk_widget_get_allocated_height(widget) * gtk_widget_get_scale_factor(widget) - physical) <= 1;
}

// Both triggers are taken down before the callback runs, so it runs once. The callback is moved
// out and the wait freed first, which lets it start another wait; callers must not touch w
// afterwards.
void end_wait(HeightWait* w) {
  if (w->handler) g_signal_handler_disconnect(w->widget, w->handler);
  if (w->timer) g_source_remove(w->timer);
  std::function<void()> then = std::move(w->then);
  g_object_unref(w->widget);
  delete w;
  then();
}

void on_height_allocated(GtkWidget* widget, GdkRectangle*, gpointer data) {
  auto* w = static_cast<HeightWait*>(data);
  if (height_reached(widget, w->height)) end_wait(w);
}

gboolean on_height_timeout(gpointer data) {
  auto* w = static_cast<HeightWait*>(data);
  w->timer = 0;  // this source ends by returning G_SOURCE_REMOVE
  end_wait(w);
  return G_SOURCE_REMOVE;
}

}  // namespace

// Gives null for a toplevel that never had the pointer set or whose pointer destroy_window has
// cleared. The result is borrowed, not owned.
WebWindow* web_window_of(GtkWidget* toplevel) {
  return static_cast<WebWindow*>(g_object_get_data(G_OBJECT(toplevel), "lumo-window"));
}

// ---------------------------------------------------------------- creation

Result<std::unique_ptr<Window>> GtkHost::make_window(const WindowSpec& spec) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Passing the label through Json makes it a quoted script literal, so quotes in a label cannot
  // break the statement. It is added ahead of the configured scripts.
  std::string prelude = "var __LUMO_LABEL__ = " + Json(spec.label).dump() + ";";
  WebKitUserScript* label_script = app_user_script(prelude);
  webkit_user_content_manager_add_script(content, label_script);
  webkit_user_script_unref(label_script);
  for (const auto& src : config_.user_scripts) {
    WebKitUserScript* s = app_user_script(src);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumo", nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, nullptr));
  // The view holds its own reference, which keeps content valid for connect_page_messages further
  // down.
  g_object_unref(content);
  guard_web_view(WEBKIT_WEB_VIEW(view), *this);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_webgl(settings, TRUE);
  if (!spec.accelerated)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The variable's presence is what counts: LUMO_DEVTOOLS=0 turns the tools on as well.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("LUMO_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), spec.title.c_str());
  gtk_window_set_role(GTK_WINDOW(win), spec.label.c_str());
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    // The visual has to be chosen before the window is realized. Where the screen offers no RGBA
    // visual, the window keeps its default one.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }
  gtk_window_set_decorated(GTK_WINDOW(win), spec.decorations);
  gtk_window_set_resizable(GTK_WINDOW(win), spec.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(win), spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(win), spec.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(win), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(win), spec.focused);
  gtk_window_set_default_size(GTK_WINDOW(win), spec.width, spec.height);
  gtk_widget_set_size_request(win, spec.width, spec.height);
  gtk_container_add(GTK_CONTAINER(win), view);

  auto w = std::make_unique<WebWindow>(*this, spec, WEBKIT_WEB_VIEW(view), win);
  // The pointer stays good when the unique_ptr is moved to the caller, since the object itself
  // does not move.
  g_object_set_data(G_OBJECT(win), "lumo-window", w.get());
  // Connected before the load below, so the handling is in place when the page starts sending.
  connect_page_messages(content, *w, *this);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(win, "realize", G_CALLBACK(on_realize), nullptr);
  mend_lost_key_releases(win);

  std::string uri = "lumo://app" + spec.page;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  // Creates the native window even if it stays hidden, so geometry queries have something to read.
  // It must follow the "realize" connection to fire on_realize.
  gtk_widget_realize(win);
  if (spec.visible) {
    gtk_widget_show_all(win);
    if (spec.focused) (void)w->focus();
  }
  return std::unique_ptr<Window>(std::move(w));
}

void GtkHost::destroy_window(Window& window) {
  // Valid only for windows that make_window created. The WebWindow object itself is not freed
  // here.
  auto& w = static_cast<WebWindow&>(window);
  // Unhooked first: the toolkit's destroy must not reach a registry being cleared.
  g_object_set_data(G_OBJECT(w.gtk_window()), "lumo-window", nullptr);
  gtk_widget_destroy(GTK_WIDGET(w.gtk_window()));
}

// ---------------------------------------------------------------- WebWindow

WebWindow::WebWindow(GtkHost& host, const WindowSpec& spec, WebKitWebView* view, GtkWidget* window)
    : host_(host), spec_(spec), view_(view), window_(window), on_top_(spec.always_on_top) {}

WebWindow::~WebWindow() = default;


bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }

bool WebWindow::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

Rect WebWindow::outer_rect() const {
  GdkWindow* gw = gtk_widget_get_window(window_);
  int s = gtk_widget_get_scale_factor(window_);
  // Before realization there is no native window to measure, so the caller gets an empty
  // rectangle.
  if (!gw) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  return scaled(r, s);
}

Rect WebWindow::inner_rect() const {
  GdkWindow* gw = gtk_widget_get_window(window_);
  int s = gtk_widget_get_scale_factor(window_);
  if (!gw) return {};
  int x = 0, y = 0;
  // The origin is that of the content, without the window manager's frame that outer_rect
  // includes.
  gdk_window_get_origin(gw, &x, &y);
  GdkRectangle r{x, y, gtk_widget_get_allocated_width(window_), gtk_widget_get_allocated_height(window_)};
  return scaled(r, s);
}

Status WebWindow::show() {
  gtk_widget_show_all(window_);
  apply_pass_through();
  return Ok();
}

Status WebWindow::hide() {
  gtk_widget_hide(window_);
  return Ok();
}

Status WebWindow::focus() {
  if (!gtk_widget_get_visible(window_)) gtk_widget_show_all(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  // A real server timestamp is used because window managers may refuse focus to a request that
  // carries none.
  guint32 t = gw ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window_), t);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return Ok();
}

Status WebWindow::close() {
  // Takes the same route as the user's close button, through on_delete_event, so the host can
  // still refuse. Ok means the request was made, not that the window is gone.
  gtk_window_close(GTK_WINDOW(window_));
  return Ok();
}

Status WebWindow::set_always_on_top(bool on) {
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  on_top_ = on;
  return Ok();
}

void WebWindow::apply_pass_through() {
  GdkWindow* gw = gtk_widget_get_window(window_);
  // Nothing to shape yet; the flag is kept and on_realize applies it later.
  if (!gw) return;
  if (pass_through_) {
    cairo_region_t* empty = cairo_region_create();
    // An empty region leaves no spot that takes the pointer, so clicks reach what lies below. The
    // null region in the other branch removes the shape and makes the whole window take input
    // again.
    gdk_window_input_shape_combine_region(gw, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
  }
}

Status WebWindow::set_ignore_cursor_events(bool on) {
  pass_through_ = on;
  if (!gtk_widget_get_realized(window_)) gtk_widget_realize(window_);
  apply_pass_through();
  return Ok();
}

Status WebWindow::set_position(int x, int y) {
  int s = gtk_widget_get_scale_factor(window_);
  // Physical to logical, dropping the remainder: at scale 2 an x of 301 becomes 150, which is
  // physical 300.
  gtk_window_move(GTK_WINDOW(window_), x / s, y / s);
  // GTK skips a move equal to its own last request, even when the window manager or
  // the user has moved the window since; ask X directly as well.
  if (GdkWindow* gw = gtk_widget_get_window(window_)) gdk_window_move(gw, x / s, y / s);
  return Ok();
}

Status WebWindow::set_inner_size(double w, double h) {
  // Rounds to the nearest whole pixel before the check: 299.5 becomes 300, while 0.4 becomes 0 and
  // is refused.
  int iw = int(w + 0.5), ih = int(h + 0.5);
  if (iw <= 0 || ih <= 0) return Err{"invalid window size"};
  // Not resizable by the user: the size request is what fixes the size.
  gtk_widget_set_size_request(window_, iw, ih);
  gtk_window_resize(GTK_WINDOW(window_), iw, ih);
  return Ok();
}

Status WebWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // No button event is at hand here, so the drag is started as button 1 at the pointer's present
  // place on the screen.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return Ok();
}

Status WebWindow::toggle_maximize() {
  if (gtk_window_is_maximized(GTK_WINDOW(window_)))
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
  return Ok();
}

std::optional<Monitor> WebWindow::current_monitor() const {
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return std::nullopt;
  // For a window that spans monitors, GDK picks the one holding its largest part.
  GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gw);
  if (!m) return std::nullopt;
  return GtkHost::monitor_info(m);
}

void WebWindow::when_inner_height(int physical_height, std::chrono::milliseconds limit, std::function<void()> then) {
  // With the height already right, the callback runs before this method returns; otherwise it runs
  // later from the main loop, and is not told whether the height or the time limit ended the wait.
  if (height_reached(window_, physical_height)) {
    then();
    return;
  }
  auto* w = new HeightWait{GTK_WIDGET(g_object_ref(window_)), physical_height, std::move(then)};
  // Connected to run after the widget's own handling, so height_reached reads the new allocation.
  w->handler = g_signal_connect_after(window_, "size-allocate", G_CALLBACK(on_height_allocated), w);
  w->timer = g_timeout_add(guint(limit.count()), on_height_timeout, w);
}

}  // namespace lumo::gtkhost
