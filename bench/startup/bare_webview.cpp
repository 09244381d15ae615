// The baseline for the cold-start benchmark: the least a WebKitGTK program can do to
// run a page script — one window, one web view, one custom-scheme page whose script
// reports the wall-clock time it started running. Prints that time (ms since the
// epoch) and exits.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

const char kPage[] =
    "<!doctype html><html><body><script>"
    "window.webkit.messageHandlers.bench.postMessage(String(performance.timeOrigin + performance.now()));"
    "</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, s, sizeof kPage - 1, "text/html");
  g_object_unref(s);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply*, gpointer) {
  char* text = jsc_value_to_string(v);
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* dir = argc > 1 ? argv[1] : "/tmp/lumo-bare-webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dir, "base-cache-directory", dir, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(ctx, "bench", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx), "bench");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content, nullptr));
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 600, 600);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
