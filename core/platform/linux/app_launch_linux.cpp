#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/app_launch.h"

#include "core/util/mutex.h"

extern char** environ;

namespace lumo {
namespace {

Mutex g_env_mu;
std::optional<std::vector<std::string>> g_start_env LUMO_GUARDED_BY(g_env_mu);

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

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

// Ours alone: the program's switches and test hooks, and the start-up notification of
// our own launch (GIO gives the child an id of its own).
bool is_ours(std::string_view name) {
  return name.starts_with("LUMO_") || name == "DESKTOP_STARTUP_ID" || name == "XDG_ACTIVATION_TOKEN";
}

// Makes the context's environment exactly the user's.
void use_start_environment(GAppLaunchContext* context) {
  std::vector<std::string> wanted;
  {
    MutexLock lk(g_env_mu);
    if (!g_start_env) g_start_env = current_environment();
    wanted = *g_start_env;
  }
  gchar** now = g_app_launch_context_get_environment(context);
  for (gchar** e = now; e && *e; ++e) {
    std::string entry(*e);
    g_app_launch_context_unsetenv(context, entry.substr(0, entry.find('=')).c_str());
  }
  g_strfreev(now);
  for (const auto& entry : wanted) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = entry.substr(0, eq);
    if (!is_ours(name)) g_app_launch_context_setenv(context, name.c_str(), entry.c_str() + eq + 1);
  }
}

}  // namespace

void remember_start_environment() {
  MutexLock lk(g_env_mu);
  g_start_env = current_environment();
}

Status launch_path(const std::string& path) {
  // The desktop's context names our display and sends the start-up notification the
  // window manager needs to give the new window the focus.
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
  use_start_environment(context);
  GError* err = nullptr;
  Status result = Ok();
  if (ends_with_desktop(path)) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (!info) {
      result = Err{"not a launchable desktop entry: " + path};
    } else {
      // GLib spawns without a shell from the parsed Exec argv, and reaps the child
      // through an intermediate process, so the program outlives nothing of ours.
      if (!g_app_info_launch(G_APP_INFO(info), nullptr, context, &err)) result = from_error(err, "launch failed");
      g_object_unref(info);
    }
  } else {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    if (!g_app_info_launch_default_for_uri(uri, context, &err)) result = from_error(err, "no application to open the file");
    g_free(uri);
  }
  g_object_unref(context);
  return result;
}

}  // namespace lumo
