#pragma once
// The desktop host: GTK 3 windows with WebKitGTK web views on X11. Pages come from
// the `lumo://app/...` scheme, served only through `serve`. Both windows share one
// web context with a persistent data manager, so they share one origin and one
// local storage that survives restarts.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host.h"

namespace lumo {

struct ServedFile {
  std::string mime;
  std::string bytes;
};

struct GtkHostConfig {
  std::string app_id;
  std::string data_dir;   // web view storage (local storage, caches) lives below it
  std::string cache_dir;
  // Scripts injected at document start in every page, in order. The window label is
  // available to them as the global `__LUMO_LABEL__` defined just before.
  std::vector<std::string> user_scripts;
  // Answers a request path ("/index.html", still percent-encoded); nullopt = 404.
  std::function<std::optional<ServedFile>(std::string_view path)> serve;
  // When set, a Unix socket for test automation (see tests/e2e/README.md).
  std::optional<std::string> automation_socket;
};

// Initialises GTK; fails when no display can be opened.
Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config);

}  // namespace lumo
