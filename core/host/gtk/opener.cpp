// Handing addresses and files to the desktop: the default handler for a link, the
// file manager for a file.

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {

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

}  // namespace lumo::gtkhost
