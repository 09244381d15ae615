// The lumo://app/ scheme: the pages and their assets, served from what the host was
// configured with. Unknown paths answer 404.

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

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
    // The stream does not copy the text, so the array is static and outlives this call. The length
    // leaves out the closing zero: 9 bytes of 10.
    GInputStream* s = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(s, sizeof kBody - 1);
    webkit_uri_scheme_response_set_status(resp, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(resp, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(s);
    return;
  }
  // WebKit may read the stream after this handler returns, so the bytes move to a heap string that
  // the GBytes deletes with its last reference.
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

}  // namespace

void register_app_scheme(WebKitWebContext* context, GtkHost& host) {
  webkit_web_context_register_uri_scheme(context, "lumo", on_scheme_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "lumo");
  // Marks the scheme as one that takes part in CORS, which is what gives the allowed origin sent
  // with each file its effect.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "lumo");
}

}  // namespace lumo::gtkhost
