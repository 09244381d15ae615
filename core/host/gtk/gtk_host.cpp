#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "core/host/gtk/gtk_internal.h"

// X11 last: it defines macros (Status, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace lumo::gtkhost {
namespace {

template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree<char>>;

std::string error_text(GError* e) {
  std::string s = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return s;
}

// Texts reaching a page: paths and system messages are bytes, not always UTF-8, and
// must neither end the process nor reach the page as something else than text.
std::string wire_text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string valid_utf8(const std::string& s) {
  GChars valid(g_utf8_make_valid(s.data(), gssize(s.size())));
  return valid.get();
}

// The JavaScript that hands an event to the page's host object.
std::string delivery_script(std::string_view event, const Json& payload, const std::string& target) {
  Json call = Json::array({std::string(event), payload, target});
  return "window.__LUMO_HOST__ && window.__LUMO_HOST__._deliver.apply(null, " + wire_text(call) + ");";
}

gboolean run_dispatched(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

Rect scaled(const GdkRectangle& r, int scale) { return {r.x * scale, r.y * scale, r.width * scale, r.height * scale}; }

// A key press the page leaves unused goes back from WebKit to GTK, with a flag in the
// view armed so that the view passes exactly that event on. If its window was hidden
// meanwhile (the search shortcut hides the window while the Ctrl and Shift of that
// very shortcut are still on their way through the page), GTK drops the event before
// it reaches the view, the flag stays armed, and the view swallows the next real key
// press: the first letter typed after the window is shown again. Handing such events
// to the view itself lets it disarm the flag.
gint give_hidden_key_press_to_view(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->type != GDK_KEY_PRESS || !event->window || gdk_window_is_viewable(event->window)) return FALSE;
  gpointer toplevel = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(event->window), &toplevel);
  auto* w = toplevel ? static_cast<WebWindow*>(g_object_get_data(G_OBJECT(toplevel), "lumo-window")) : nullptr;
  if (!w) return FALSE;
  GtkWidget* view = GTK_WIDGET(w->view());
  GTK_WIDGET_GET_CLASS(view)->key_press_event(view, event);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- pool

// A fixed pool for background commands, and one thread per blocking task so a task
// that waits (on a window, on a lock) never starves the pool.
struct GtkHost::Pool {
  std::mutex mu;  // guards queue, stop
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  bool stop = false;
  std::vector<std::thread> workers;

  explicit Pool(int n) {
    for (int i = 0; i < n; ++i)
      workers.emplace_back([this] {
        for (;;) {
          std::function<void()> job;
          {
            std::unique_lock lk(mu);
            cv.wait(lk, [&] { return stop || !queue.empty(); });
            if (stop && queue.empty()) return;
            job = std::move(queue.front());
            queue.pop_front();
          }
          job();
        }
      });
  }
  ~Pool() {
    {
      std::lock_guard lk(mu);
      stop = true;
    }
    cv.notify_all();
    for (auto& t : workers) t.join();
  }
  void push(std::function<void()> fn) {
    {
      std::lock_guard lk(mu);
      queue.push_back(std::move(fn));
    }
    cv.notify_one();
  }
};

// ---------------------------------------------------------------- window

WebWindow::WebWindow(GtkHost& host, const WindowSpec& spec, WebKitWebView* view, GtkWidget* window)
    : host_(host), spec_(spec), view_(view), window_(window), on_top_(spec.always_on_top) {}

WebWindow::~WebWindow() = default;

bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }

bool WebWindow::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

Rect WebWindow::outer_rect() const {
  GdkWindow* gw = gtk_widget_get_window(window_);
  int s = gtk_widget_get_scale_factor(window_);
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
  guint32 t = gw ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window_), t);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return Ok();
}

Status WebWindow::close() {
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
  if (!gw) return;
  if (pass_through_) {
    cairo_region_t* empty = cairo_region_create();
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
  gtk_window_move(GTK_WINDOW(window_), x / s, y / s);
  // GTK skips a move equal to its own last request, even when the window manager or
  // the user has moved the window since; ask X directly as well.
  if (GdkWindow* gw = gtk_widget_get_window(window_)) gdk_window_move(gw, x / s, y / s);
  return Ok();
}

Status WebWindow::set_inner_size(double w, double h) {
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
  GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gw);
  if (!m) return std::nullopt;
  return GtkHost::monitor_info(m);
}

// ---------------------------------------------------------------- host

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(data), "lumo-window"));
  auto* host = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(data), "lumo-host"));
  if (!w || !host) {
    webkit_script_message_reply_return_error_message(reply, "window is closing");
    return TRUE;
  }
  // The message handler is reachable from whatever the view shows; only the program's
  // own documents may use it.
  const char* uri = webkit_web_view_get_uri(w->view());
  if (!uri || !is_app_address(uri)) {
    std::fprintf(stderr, "[lumo] refused a message from %s\n", uri ? uri : "a document without address");
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  GChars text(jsc_value_to_json(value, 0));
  Json message = Json::parse(text ? text.get() : "null", nullptr, false);
  webkit_script_message_reply_ref(reply);
  // The reply may come from a pool thread: it is always sent back on the UI thread.
  auto answer = [host, reply](Result<Json> r) {
    std::string json = r.ok() ? wire_text(r.value()) : std::string();
    std::string error = r.ok() ? std::string() : valid_utf8(r.error());
    bool ok = r.ok();
    host->dispatch([reply, json = std::move(json), error = std::move(error), ok] {
      if (ok) {
        // JSCValue needs the page's context; parse on the page side instead. One
        // context serves every reply: a virtual machine made and dropped per reply
        // corrupts JavaScriptCore's heap when many answers arrive at once.
        static JSCContext* ctx = jsc_context_new();
        JSCValue* v = jsc_value_new_string(ctx, json.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, error.c_str());
      }
      webkit_script_message_reply_unref(reply);
    });
  };
  if (!host->callbacks().on_page_message) {
    answer(Err{"the core is not ready"});
    return TRUE;
  }
  host->callbacks().on_page_message(w->label(), message, std::move(answer));
  return TRUE;
}

gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  auto* w = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(widget), "lumo-window"));
  if (!w) return FALSE;
  const auto& cb = host->callbacks().on_close_requested;
  bool allow = !cb || cb(w->label());
  return allow ? FALSE : TRUE;  // TRUE stops the close
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  auto* w = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(widget), "lumo-window"));
  if (w) host->window_destroyed(w->label());
}

void on_realize(GtkWidget* widget, gpointer) {
  auto* w = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(widget), "lumo-window"));
  if (w) w->apply_pass_through();
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only lumo://app/... ; the path stays percent-encoded for the asset lookup.
  GError* err = nullptr;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, &err);
  std::optional<ServedFile> file;
  if (parsed) {
    const char* h = g_uri_get_host(parsed);
    if (h && std::string_view(h) == "app" && host->config().serve) file = host->config().serve(g_uri_get_path(parsed));
    g_uri_unref(parsed);
  } else if (err) {
    g_error_free(err);
  }
  if (!file) {
    static const char kBody[] = "not found";
    GInputStream* s = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(s, sizeof kBody - 1);
    webkit_uri_scheme_response_set_status(resp, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(resp, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(s);
    return;
  }
  auto* bytes = new std::string(std::move(file->bytes));
  GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* s = g_memory_input_stream_new_from_bytes(gb);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(s, gint64(g_bytes_get_size(gb)));
  webkit_uri_scheme_response_set_status(resp, 200, "OK");
  webkit_uri_scheme_response_set_content_type(resp, file->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // These headers replace the response's own, so the type goes in here too.
  soup_message_headers_append(headers, "Content-Type", file->mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "lumo://app");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(s);
  g_bytes_unref(gb);
}

void on_tray_activate(GtkMenuItem* item, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "lumo-id"));
  if (id && host->callbacks().on_tray_item) host->callbacks().on_tray_item(id);
}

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

GtkHost::GtkHost(GtkHostConfig config) : config_(std::move(config)) {
  autostart_ = make_xdg_autostart(config_.app_id);
  pool_ = std::make_unique<Pool>(4);
}

GtkHost::~GtkHost() {
  automation_.reset();
  pool_.reset();
  for (auto& [label, w] : windows_) {
    g_object_set_data(G_OBJECT(w->gtk_window()), "lumo-window", nullptr);
    gtk_widget_destroy(GTK_WIDGET(w->gtk_window()));
  }
  windows_.clear();
  if (indicator_) g_object_unref(indicator_);
  if (context_) g_object_unref(context_);
}

Result<int> GtkHost::run(const std::vector<WindowSpec>& declared, HostCallbacks callbacks) {
  callbacks_ = std::move(callbacks);

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", config_.data_dir.c_str(), "base-cache-directory", config_.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context_, "lumo", on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "lumo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "lumo");
  // Key snoopers are the one place that sees an event GTK is about to drop for a hidden window.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_key_snooper_install(give_hidden_key_press_to_view, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS

  for (const auto& spec : declared)
    if (auto w = create_window(spec); !w) return Err{w.error()};

  if (callbacks_.setup) {
    if (auto s = callbacks_.setup(); !s) {
      for (auto& [label, w] : windows_) {
        g_object_set_data(G_OBJECT(w->gtk_window()), "lumo-window", nullptr);
        gtk_widget_destroy(GTK_WIDGET(w->gtk_window()));
      }
      windows_.clear();
      return Err{s.error()};
    }
  }

  if (config_.automation_socket) {
    auto a = Automation::start(*this, *config_.automation_socket);
    if (!a) return Err{"automation channel: " + a.error()};
    automation_ = std::move(*a);
  }

  running_ = true;
  gtk_main();
  running_ = false;
  return exit_status_;
}

void GtkHost::exit(int status) {
  dispatch([this, status] {
    exit_status_ = status;
    if (running_) gtk_main_quit();
  });
}

void GtkHost::dispatch(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_dispatched, new std::function<void()>(std::move(fn)), nullptr);
}

void GtkHost::spawn(std::function<void()> fn) { pool_->push(std::move(fn)); }

void GtkHost::spawn_blocking(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

void GtkHost::deliver(WebWindow* w, const std::string& script) {
  webkit_web_view_evaluate_javascript(w->view(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkHost::emit(std::string_view event, const Json& payload) {
  std::string script = delivery_script(event, payload, "");
  dispatch([this, script = std::move(script)] {
    for (auto& [label, w] : windows_) deliver(w.get(), script);
  });
}

void GtkHost::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::string script = delivery_script(event, payload, std::string(label));
  dispatch([this, label = std::string(label), script = std::move(script)] {
    if (auto* w = web_window(label)) deliver(w, script);
  });
}

Window* GtkHost::window(std::string_view label) { return web_window(label); }

WebWindow* GtkHost::web_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> GtkHost::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

void GtkHost::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  auto owned = std::move(it->second);
  windows_.erase(it);
  // The pet's window is the program: once it is gone, so is the process.
  if (label == "main") exit(0);
}

Result<Window*> GtkHost::create_window(const WindowSpec& spec) {
  if (windows_.count(spec.label)) return Err{"a window labelled " + spec.label + " already exists"};

  WebKitUserContentManager* content = webkit_user_content_manager_new();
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
  g_object_unref(content);
  guard_web_view(WEBKIT_WEB_VIEW(view), *this);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_webgl(settings, TRUE);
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
  WebWindow* raw = w.get();
  windows_[spec.label] = std::move(w);
  g_object_set_data(G_OBJECT(win), "lumo-window", raw);
  g_object_set_data(G_OBJECT(content), "lumo-window", raw);
  g_object_set_data(G_OBJECT(content), "lumo-host", this);
  g_signal_connect(content, "script-message-with-reply-received::lumo", G_CALLBACK(on_script_message), content);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(win, "realize", G_CALLBACK(on_realize), nullptr);

  std::string uri = "lumo://app" + spec.page;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_realize(win);
  if (spec.visible) {
    gtk_widget_show_all(win);
    if (spec.focused) (void)raw->focus();
  }
  return static_cast<Window*>(raw);
}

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
    if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) return m;
  }
  return std::nullopt;
}

std::optional<Rect> GtkHost::foreground_window_rect() {
  GdkDisplay* d = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(d)) return std::nullopt;
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", True);
  if (active == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* prop = nullptr;
  if (XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &prop) !=
          Success ||
      !prop || n == 0) {
    if (prop) XFree(prop);
    return std::nullopt;
  }
  ::Window xid = *reinterpret_cast<::Window*>(prop);
  XFree(prop);
  if (xid == None) return std::nullopt;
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
  if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y)) s = gdk_monitor_get_scale_factor(m);
  return {x * s, y * s};
}

Status GtkHost::create_tray(const TraySpec& spec) {
  // AppIndicator takes icons by file; write the compiled-in image where it can read it.
  std::string dir = config_.cache_dir + "/tray";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return Err{"cannot create " + dir};
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(spec.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, spec.width, spec.height,
                                               spec.width * 4, nullptr, nullptr);
  if (!pixbuf) return Err{"cannot build the tray image"};
  std::string icon_name = config_.app_id + "-tray";
  std::string file = dir + "/" + icon_name + ".png";
  GError* err = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &err, nullptr);
  g_object_unref(pixbuf);
  if (!saved) return Err{"cannot write the tray image: " + error_text(err)};

  GtkWidget* menu = gtk_menu_new();
  if (!menu) return Err{"cannot create the tray menu"};
  tray_items_.clear();
  for (const auto& item : spec.items) {
    GtkWidget* w = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    if (!w) return Err{"cannot create the tray menu item " + item.id};
    if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(w), "lumo-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(on_tray_activate), this);
      tray_items_.push_back({item.id, w});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);

  AppIndicator* ind = app_indicator_new_with_path(spec.id.empty() ? config_.app_id.c_str() : (config_.app_id + "-" + spec.id).c_str(),
                                                  icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  if (!ind) return Err{"cannot create the tray icon"};
  app_indicator_set_title(ind, spec.tooltip.c_str());
  app_indicator_set_menu(ind, GTK_MENU(menu));
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = ind;
  tray_menu_ = menu;
  tray_spec_ = spec;
  return Ok();
}

Status GtkHost::set_tray_label(std::string_view item_id, std::string_view label) {
  for (auto& it : tray_items_)
    if (it.id == item_id) {
      std::string l(label);
      gtk_menu_item_set_label(GTK_MENU_ITEM(it.item), l.c_str());
      return Ok();
    }
  return Err{"no tray item " + std::string(item_id)};
}

bool GtkHost::activate_tray_item(const std::string& id) {
  for (auto& it : tray_items_)
    if (it.id == id) {
      gtk_menu_item_activate(GTK_MENU_ITEM(it.item));
      return true;
    }
  return false;
}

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

Status GtkHost::open_uri(std::string_view uri) {
  std::string u(uri);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &err)) return Err{error_text(err)};
  return Ok();
}

Status GtkHost::reveal_file(std::string_view path) {
  std::string p(path);
  GFile* file = g_file_new_for_path(p.c_str());
  GChars uri(g_file_get_uri(file));
  GFile* parent = g_file_get_parent(file);
  g_object_unref(file);
  // Prefer the file manager's own "show this item"; otherwise open the folder.
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    const char* uris[] = {uri.get(), nullptr};
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", "ShowItems",
                                              g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                                              nullptr, &err);
    g_object_unref(bus);
    if (r) {
      g_variant_unref(r);
      if (parent) g_object_unref(parent);
      return Ok();
    }
    if (err) g_clear_error(&err);
  }
  if (!parent) return Err{"no folder for " + p};
  GChars folder(g_file_get_uri(parent));
  g_object_unref(parent);
  if (!g_app_info_launch_default_for_uri(folder.get(), nullptr, &err)) return Err{error_text(err)};
  return Ok();
}

Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) return Err{"cannot open the display (is DISPLAY set?)"};
  return std::unique_ptr<Host>(std::make_unique<GtkHost>(std::move(config)));
}

}  // namespace lumo::gtkhost

namespace lumo {
Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) { return gtkhost::make_gtk_host(std::move(config)); }
}  // namespace lumo
