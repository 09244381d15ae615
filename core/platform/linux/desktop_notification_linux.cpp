/*
 * Sends one notification in two asynchronous stages: connecting to the session bus, then calling
 * Notify on it. The request lives in a heap object handed from callback to callback as the user
 * data pointer, and whichever stage ends the request takes it back into a unique_ptr, reports to
 * `done` and frees it. Both callbacks depend on a running GLib main loop.
 */
#include <gio/gio.h>

#include <memory>

#include "core/platform/desktop_notification.h"

namespace lumo {
namespace {

struct PendingNotification {
  std::string app_name;
  std::string summary;
  std::function<void(Status)> done;
};

// Takes ownership of `err` and frees it; the text is copied out first.
Status from_error(GError* err) {
  std::string text = err && err->message ? err->message : "unknown D-Bus error";
  if (err) g_error_free(err);
  return Err{text};
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
  if (!reply) return pending->done(from_error(err));
  g_variant_unref(reply);
  pending->done(Ok());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &err);
  if (!bus) {
    std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
    return pending->done(from_error(err));
  }
  auto* pending = static_cast<PendingNotification*>(data);
  // The ^as format reads a null-terminated array, so a lone null is an empty action list.
  const gchar* no_actions[] = {nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  GVariant* args = g_variant_new("(susss^asa{sv}i)", pending->app_name.c_str(), 0u, "", pending->summary.c_str(), "",
                                 no_actions, &hints, -1);
  // The bus may start an activatable service; with none installed it answers at once.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_reply, pending);
  // The call in progress keeps its own reference to the connection, so this one can go before the
  // reply arrives; `pending` now belongs to on_reply().
  g_object_unref(bus);
}

}  // namespace

void send_desktop_notification(const std::string& app_name, const std::string& summary,
                               std::function<void(Status)> done) {
  // D-Bus strings are UTF-8; anything else would be cut or refused by the library.
  if (!g_utf8_validate(app_name.c_str(), gssize(app_name.size()), nullptr) ||
      !g_utf8_validate(summary.c_str(), gssize(summary.size()), nullptr))
    return done(Err{"notification text is not UTF-8"});
  auto* pending = new PendingNotification{app_name, summary, std::move(done)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}  // namespace lumo
