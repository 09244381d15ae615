// Downloads a page offers (a backup file): saved into the desktop's download folder
// (XDG_DOWNLOAD_DIR, else ~/Downloads) under the page's name, made unique with
// " (1)", " (2)", ... before the extension when a file of that name exists.

#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

std::string download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

// Returns TRUE on each path to tell WebKit that the destination was handled here, including when
// the download is cancelled.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    std::fprintf(stderr, "[lumo] download folder %s cannot be made\n", folder.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string path = unique_download_path(
      folder, suggested ? suggested : "", [](const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); });
  GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // A file of the same name may appear after unique_download_path() has looked. With overwriting
  // off, the download then fails instead of replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_finished(WebKitDownload* download, gpointer) {
  const char* uri = webkit_download_get_destination(download);
  std::fprintf(stderr, "[lumo] download saved to %s\n", uri ? uri : "(nowhere)");
}

void on_failed(WebKitDownload*, GError* error, gpointer) {
  std::fprintf(stderr, "[lumo] download failed: %s\n", error && error->message ? error->message : "unknown error");
}

// Connects the handlers to each download as it starts, before its destination is decided.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

// Cuts the name down to its last path component, then asks `exists` about one candidate after
// another and returns the first that is free. "../../etc/passwd" becomes "passwd", so the result
// stays inside the folder.
std::string unique_download_path(const std::string& folder, std::string name,
                                 const std::function<bool(const std::string&)>& exists) {
  // Only a plain file name is taken from the page; anything else becomes "download".
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  // A name ending in a slash is empty by now, and "." and ".." would name folders.
  if (name.empty() || name == "." || name == "..") name = "download";
  std::string path = folder + "/" + name;
  if (!exists(path)) return path;
  const auto dot = name.find_last_of('.');
  // A dot in first place starts a hidden file's name, not an extension: ".hidden" becomes ".hidden
  // (1)". Only the last dot splits, so "a.tar.gz" becomes "a.tar (1).gz".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? "" : name.substr(dot);
  // Has no upper limit, so `exists` must return false for some number or the loop does not end.
  for (int n = 1;; ++n) {
    path = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
    if (!exists(path)) return path;
  }
}

void save_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace lumo::gtkhost
