// What a web view may show and take in: only the program's own documents under
// lumo://app/ load; a link to the web opens in the desktop's browser; everything
// else, and anything dragged in from outside the program, is refused.

#include <cstdio>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

constexpr std::string_view kAppPrefix = "lumo://app/";

bool is_web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view uri = raw ? raw : "";
  // Pages open no windows; within a view only the program's own documents load.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_address(uri)) return FALSE;
  // A file the page made itself (an object address of its own) is saved, never shown.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_object_address(uri)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  bool followed_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (is_web_address(uri) && followed_link) {
    if (auto s = static_cast<GtkHost*>(data)->open_uri(uri); !s)
      std::fprintf(stderr, "[lumo] open link failed: %s\n", s.error().c_str());
  } else {
    std::fprintf(stderr, "[lumo] refused navigation to %.*s\n", int(uri.size()), uri.data());
  }
  return TRUE;
}

// A drag that began in this program (the page's own) has a source widget here.
bool from_outside(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

gboolean refuse_outside_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(context)) return FALSE;
  gdk_drag_status(context, GdkDragAction(0), time);
  return TRUE;
}

gboolean refuse_outside_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// The view never saw the drag enter; it must not see it leave either.
void hide_outside_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (from_outside(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

}  // namespace

bool is_app_address(std::string_view uri) { return uri.starts_with(kAppPrefix); }

bool is_app_object_address(std::string_view uri) {
  return uri.starts_with("blob:") && is_app_address(uri.substr(5));
}

WebKitUserScript* app_user_script(const std::string& source) {
  static const char* const kAppDocuments[] = {"lumo://app/*", nullptr};
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppDocuments, nullptr);
}

void guard_web_view(WebKitWebView* view, GtkHost& host) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "drag-motion", G_CALLBACK(refuse_outside_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(refuse_outside_drop), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(hide_outside_leave), nullptr);
}

}  // namespace lumo::gtkhost
