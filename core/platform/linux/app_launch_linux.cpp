#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "core/platform/app_launch.h"

namespace lumo {
namespace {

bool ends_with_desktop(const std::string& path) {
  static constexpr char kExt[] = ".desktop";
  if (path.size() < sizeof kExt - 1) return false;
  for (size_t i = 0; i < sizeof kExt - 1; ++i) {
    char c = path[path.size() - (sizeof kExt - 1) + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

Status from_error(GError* err, const char* fallback) {
  std::string text = err && err->message ? err->message : fallback;
  if (err) g_error_free(err);
  return Err{text};
}

}  // namespace

Status launch_path(const std::string& path) {
  GError* err = nullptr;
  if (ends_with_desktop(path)) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (!info) return Err{"not a launchable desktop entry: " + path};
    // GLib spawns without a shell from the parsed Exec argv, and reaps the child
    // through an intermediate process, so the program outlives nothing of ours.
    gboolean ok = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &err);
    g_object_unref(info);
    if (!ok) return from_error(err, "launch failed");
    return Ok();
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
  g_free(uri);
  if (!ok) return from_error(err, "no application to open the file");
  return Ok();
}

}  // namespace lumo
