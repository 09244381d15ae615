// Test automation: one JSON request per line on a Unix socket, one JSON answer per
// line, in order. Exists only when LUMO_AUTOMATION_SOCKET names the socket path; the
// socket is created with mode 0600. Protocol: tests/e2e/README.md.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status

namespace lumo::gtkhost {

// One connected client, which owns itself: on_incoming() makes it with new and on_line() deletes
// it once a read yields no line. Control runs in a ring: read_next(), on_line(), handle(),
// answer(), then read_next() again. The next line is read only after the current one is answered,
// so one request at a time is in flight and answers keep the order of the requests.
struct AutomationSession {
  GtkHost& host;
  GSocketConnection* conn;
  GDataInputStream* in;
  // Borrowed from conn, unlike `in`, so the destructor does not unref it and it is usable only
  // while conn is held.
  GOutputStream* out;

  AutomationSession(GtkHost& h, GSocketConnection* c) : host(h), conn(G_SOCKET_CONNECTION(g_object_ref(c))) {
    in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn)));
    out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
  }
  ~AutomationSession() {
    g_object_unref(in);
    g_object_unref(conn);
  }

  // Passes `this` as a raw pointer, so the session must stay alive until on_line() runs. It does,
  // because on_line() is the one place that deletes it.
  void read_next() { g_data_input_stream_read_line_async(in, G_PRIORITY_DEFAULT, nullptr, on_line, this); }

  static void on_line(GObject*, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<AutomationSession*>(data);
    gsize len = 0;
    char* line = g_data_input_stream_read_line_finish(self->in, res, &len, nullptr);
    if (!line) {
      delete self;  // peer closed
      return;
    }
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing. That value
    // is not an object, so handle() answers "malformed request" with a null id and the connection
    // goes on.
    Json request = Json::parse(std::string(line, len), nullptr, false);
    g_free(line);
    self->handle(request);
  }

  // Must be called exactly once for each request, since it also starts the next read. Without a
  // call the session would stop reading; a second call would start a read while one is still
  // pending.
  void answer(const Json& id, Result<Json> r) {
    Json a = r.ok() ? Json{{"id", id}, {"ok", true}, {"value", r.value()}} : Json{{"id", id}, {"ok", false}, {"error", r.error()}};
    // Paths and system messages are bytes; invalid UTF-8 must not end the process.
    std::string text = a.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
    read_next();
  }

  void handle(const Json& req);
};

namespace {

// Reads from the X server what the window really has, rather than what GTK was asked for. Returns
// an empty object when the widget has no GdkWindow yet or does not run on X11, so the four keys
// are then absent from the "window" answer.
Json x11_window_state(GtkWidget* widget) {
  Json out = Json::object();
  GdkWindow* gw = gtk_widget_get_window(widget);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return out;
  GdkDisplay* gd = gdk_window_get_display(gw);
  Display* d = GDK_DISPLAY_XDISPLAY(gd);
  ::Window xid = GDK_WINDOW_XID(gw);
  // The window may vanish on the server between these calls. The trap keeps such an X error from
  // reaching GDK's default handler, which would end the process; the push must be matched by the
  // pop below.
  gdk_x11_display_error_trap_push(gd);
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  Atom skip_taskbar = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* prop = nullptr;
  bool is_above = false, is_skip = false;
  // Asks for at most 64 items, each an atom. Xlib hands 32-bit properties back as an array of
  // longs, which is why the buffer can be read as Atom. If the property is missing, prop stays
  // null and both flags stay false.
  if (XGetWindowProperty(d, xid, state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &prop) == Success && prop) {
    auto* atoms = reinterpret_cast<Atom*>(prop);
    for (unsigned long i = 0; i < n; ++i) {
      is_above |= atoms[i] == above;
      is_skip |= atoms[i] == skip_taskbar;
    }
    XFree(prop);
  }
  // An empty input shape means every click falls through to the window below.
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, xid, ShapeInput, &count, &ordering);
  if (rects) XFree(rects);
  gdk_x11_display_error_trap_pop_ignored(gd);
  out["keepAbove"] = is_above;
  out["skipTaskbar"] = is_skip;
  out["inputPassThrough"] = count == 0;
  out["xid"] = static_cast<unsigned long>(xid);
  return out;
}

// Carries a request across an asynchronous WebKit call. Allocated in handle() and deleted by the
// callback. The bare session pointer stays valid because no read is pending until the callback
// answers, so on_line() cannot delete the session meanwhile.
struct JsCall {
  AutomationSession* session;
  Json id;
  std::string path;
};

void on_js_done(GObject* view, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<JsCall*>(data);
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (!v) {
    std::string msg = err ? err->message : "script failed";
    if (err) g_error_free(err);
    call->session->answer(call->id, Err{msg});
  } else {
    // Stays JSON null when the script returns undefined or a value that has no JSON form, so a
    // script without a result still gets an ok answer.
    Json value = nullptr;
    if (!jsc_value_is_undefined(v)) {
      char* json = jsc_value_to_json(v, 0);
      if (json) {
        value = Json::parse(json, nullptr, false);
        g_free(json);
      }
    }
    g_object_unref(v);
    call->session->answer(call->id, value);
  }
  delete call;
}

void on_snapshot_done(GObject* view, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<JsCall*>(data);
  GError* err = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (!surface) {
    std::string msg = err ? err->message : "snapshot failed";
    if (err) g_error_free(err);
    call->session->answer(call->id, Err{msg});
  } else {
    // The status is kept and checked only after the surface is destroyed, so both outcomes release
    // it. The size has to be read before that.
    cairo_status_t st = cairo_surface_write_to_png(surface, call->path.c_str());
    Json info{{"path", call->path},
              {"width", cairo_image_surface_get_width(surface)},
              {"height", cairo_image_surface_get_height(surface)}};
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS)
      call->session->answer(call->id, Err{cairo_status_to_string(st)});
    else
      call->session->answer(call->id, info);
  }
  delete call;
}

// A missing key and a value of another type both read as an empty string, so callers need no type
// checks of their own.
std::string str(const Json& req, const char* key) {
  return req.contains(key) && req[key].is_string() ? req[key].get<std::string>() : std::string();
}

}  // namespace

// Each branch leads to one answer(), either directly or through on_js_done() or
// on_snapshot_done(). A new operation must keep to that.
void AutomationSession::handle(const Json& req) {
  Json id = req.is_object() && req.contains("id") ? req["id"] : Json(nullptr);
  if (!req.is_object()) return answer(id, Err{"malformed request"});
  const std::string op = str(req, "op");

  if (op == "ping") return answer(id, Json("pong"));
  if (op == "windows") return answer(id, Json(host.window_labels()));
  if (op == "tray") {
    Json items = Json::array();
    for (const auto& it : host.tray_items()) items.push_back({{"id", it.id}, {"label", gtk_menu_item_get_label(GTK_MENU_ITEM(it.item))}});
    const TraySpec& spec = host.tray_spec();
    return answer(id, Json{{"id", spec.id}, {"tooltip", spec.tooltip}, {"width", spec.width}, {"height", spec.height}, {"items", items}});
  }
  if (op == "tray-activate") {
    if (!host.activate_tray_item(str(req, "item"))) return answer(id, Err{"no tray item " + str(req, "item")});
    return answer(id, Json(nullptr));
  }

  // The operations above need no window; those below do. An unknown op is therefore reported as
  // such only if the request names an existing window, and otherwise gets the "no window" error.
  WebWindow* w = host.web_window(str(req, "window"));
  if (!w) return answer(id, Err{"no window " + str(req, "window")});
  GtkWidget* widget = GTK_WIDGET(w->gtk_window());

  if (op == "window") {
    Rect outer = w->outer_rect(), inner = w->inner_rect();
    // The rectangles are in device pixels, and innerLogical divides by the scale: an inner width
    // of 1200 at scale 2 gives 600.
    double s = w->scale_factor();
    Json info{{"label", w->label()},
              {"title", gtk_window_get_title(w->gtk_window())},
              {"visible", w->is_visible()},
              {"focused", bool(gtk_window_is_active(w->gtk_window()))},
              {"decorated", bool(gtk_window_get_decorated(w->gtk_window()))},
              {"resizable", bool(gtk_window_get_resizable(w->gtk_window()))},
              {"scale", s},
              {"outer", {{"x", outer.x}, {"y", outer.y}, {"width", outer.width}, {"height", outer.height}}},
              {"inner", {{"x", inner.x}, {"y", inner.y}, {"width", inner.width}, {"height", inner.height}}},
              {"innerLogical", {{"width", inner.width / s}, {"height", inner.height / s}}}};
    info.update(x11_window_state(widget));
    return answer(id, info);
  }
  if (op == "eval") {
    std::string body = str(req, "js");
    // The text is run as a function body, so it needs its own `return` to give a value. A request
    // without "js" runs an empty body and is answered with null.
    webkit_web_view_call_async_javascript_function(w->view(), body.c_str(), gssize(body.size()), nullptr, nullptr,
                                                   nullptr, nullptr, on_js_done, new JsCall{this, id, {}});
    return;
  }
  if (op == "snapshot") {
    std::string path = str(req, "path");
    if (path.empty()) return answer(id, Err{"snapshot needs a path"});
    webkit_web_view_get_snapshot(w->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 nullptr, on_snapshot_done, new JsCall{this, id, path});
    return;
  }
  if (op == "close") {
    // Only asks for the window to close, as its close button would. The answer means that the
    // request was made, not that the window is gone.
    gtk_window_close(w->gtk_window());
    return answer(id, Json(nullptr));
  }
  answer(id, Err{"unknown op " + op});
}

namespace {

gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  (new AutomationSession(*host, conn))->read_next();
  return TRUE;
}

}  // namespace

// The caller owns the returned reference and must unref it. On failure nothing is left to release.
Result<GSocket*> listen_owner_only(const std::string& path) {
  GError* err = nullptr;
  // Captures err by reference, so it reports the error set by whichever call failed last. It frees
  // that error and drops the socket if one was made.
  auto failed = [&err](GSocket* socket) -> Result<GSocket*> {
    std::string msg = err ? err->message : "cannot listen";
    if (err) g_error_free(err);
    if (socket) g_object_unref(socket);
    return Err{msg};
  };
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &err);
  if (!socket) return failed(nullptr);
  // Linux gives the file bind() creates the socket's own mode, less the umask: made
  // owner-only first, the file never exists with a wider mode.
  if (fchmod(g_socket_get_fd(socket), 0600) != 0) {
    // fchmod() reports through errno and not a GError, so the error is built here for failed() to
    // read.
    g_set_error(&err, G_IO_ERROR, g_io_error_from_errno(errno), "%s", g_strerror(errno));
    return failed(socket);
  }
  GSocketAddress* addr = g_unix_socket_address_new(path.c_str());
  bool ok = g_socket_bind(socket, addr, TRUE, &err) && g_socket_listen(socket, &err);
  g_object_unref(addr);
  if (!ok) return failed(socket);
  return socket;
}

Result<std::unique_ptr<Automation>> Automation::start(GtkHost& host, const std::string& path) {
  std::unique_ptr<Automation> a(new Automation(host));
  // bind() fails if the path already exists, so a socket file left by an earlier run has to go
  // first.
  unlink(path.c_str());
  auto socket = listen_owner_only(path);
  if (!socket) return Err{socket.error()};
  // Set only once the socket is bound. If listening failed above, the destructor finds no path and
  // removes nothing.
  a->path_ = path;
  a->service_ = g_socket_service_new();
  GError* err = nullptr;
  bool ok = g_socket_listener_add_socket(G_SOCKET_LISTENER(a->service_), *socket, nullptr, &err);
  // The listener holds its own reference after a successful add, so this one is dropped whether or
  // not the add worked.
  g_object_unref(*socket);
  if (!ok) {
    std::string msg = err ? err->message : "cannot listen";
    if (err) g_error_free(err);
    return Err{msg};
  }
  // The host is passed as a bare pointer and kept by each session as a reference, so it must
  // outlive them.
  g_signal_connect(a->service_, "incoming", G_CALLBACK(on_incoming), &host);
  g_socket_service_start(a->service_);
  std::fprintf(stderr, "[automation] listening on %s\n", path.c_str());
  return a;
}

Automation::~Automation() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace lumo::gtkhost
