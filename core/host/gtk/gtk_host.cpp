// The GTK host's core: the web context, the event loop, UI-thread dispatch, page
// messages in and events out. Windows, scheme, tray, hotkey, monitors and opener
// live in their own files beside this one.

#include <cstdio>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

// Texts reaching a page: paths and system messages are bytes, not always UTF-8, and
// must neither end the process nor reach the page as something else than text.
std::string valid_utf8(const std::string& s) {
  GChars valid(g_utf8_make_valid(s.data(), gssize(s.size())));
  return valid.get();
}

gboolean run_dispatched(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

// Answers the page's promise. UI thread. The answer is made in the context the page's
// message arrived in (WebKit's own, held until now): a second virtual machine of ours in
// this process corrupts JavaScriptCore's heap once answers come many times a second.
void answer_page(WebKitScriptMessageReply* reply, JSCContext* ctx, const Result<Json>& r) {
  if (r.ok()) {
    JSCValue* v = jsc_value_new_string(ctx, wire_text(r.value()).c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  } else {
    webkit_script_message_reply_return_error_message(reply, valid_utf8(r.error()).c_str());
  }
  webkit_script_message_reply_unref(reply);
  g_object_unref(ctx);
}

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(content), "lumo-window"));
  auto* host = static_cast<GtkHost*>(data);
  if (!w) {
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
  auto* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  host->receive_message(w->label(), message, [reply, ctx](Result<Json> r) { answer_page(reply, ctx, r); });
  return TRUE;
}

}  // namespace

std::string error_text(GError* e) {
  std::string s = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return s;
}

void connect_page_messages(WebKitUserContentManager* content, WebWindow& w, GtkHost& host) {
  g_object_set_data(G_OBJECT(content), "lumo-window", &w);
  g_signal_connect(content, "script-message-with-reply-received::lumo", G_CALLBACK(on_script_message), &host);
}

GtkHost::GtkHost(GtkHostConfig config) : HostBase(4), config_(std::move(config)) {
  autostart_ = make_xdg_autostart(config_.app_id);
}

GtkHost::~GtkHost() {
  automation_.reset();
  // Background tasks may be waiting for the UI thread: keep it turning until they end.
  finish_tasks([] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  });
  drop_windows();
  if (indicator_) g_object_unref(indicator_);
  if (context_) g_object_unref(context_);
}

Status GtkHost::begin() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", config_.data_dir.c_str(), "base-cache-directory", config_.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_app_scheme(context_, *this);
  save_downloads(context_);
  install_key_watch();
  return Ok();
}

Status GtkHost::started() {
  if (!config_.automation_socket) return Ok();
  auto a = Automation::start(*this, *config_.automation_socket);
  if (!a) return Err{"automation channel: " + a.error()};
  automation_ = std::move(*a);
  return Ok();
}

int GtkHost::loop() {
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

void GtkHost::deliver(Window& w, const std::string& script) {
  webkit_web_view_evaluate_javascript(static_cast<WebWindow&>(w).view(), script.c_str(), gssize(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) return Err{"cannot open the display (is DISPLAY set?)"};
  return std::unique_ptr<Host>(std::make_unique<GtkHost>(std::move(config)));
}

}  // namespace lumo::gtkhost

namespace lumo {
Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) { return gtkhost::make_gtk_host(std::move(config)); }
}  // namespace lumo
