#pragma once
// The icon service: one thread that owns the icon cache folder and an in-memory map of
// every answer it has given. At start it scans the application index (the only paths it
// will serve) and pre-warms their icons, recently launched ones first, always answering
// waiting requests before the next pre-warm item.
//
// Threading: construct and destroy on any one thread; request() from any thread. The
// cache folder, the memory map and the extractor are touched only by the service
// thread, so they need no lock; the request queue is guarded by State::mu.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_index/scan.h"

namespace lumo::app_icons {

inline constexpr std::chrono::seconds kCacheMaxAge{604800};
inline constexpr std::chrono::milliseconds kPrewarmPause{20};
inline constexpr std::chrono::seconds kRequestTimeout{10};

struct IconServiceOptions {
  std::string cache_dir;  // <local data folder>/app-icons-v1
  // The index scan; default app_index::scan_apps().
  std::function<std::vector<app_index::AppEntry>()> scan;
  // PNG bytes for one indexed path, or nullopt. Called only on the service thread.
  // Default: the entry's Icon= through the platform IconExtractor.
  std::function<std::optional<std::string>(const std::string& path)> extract;
  std::chrono::milliseconds prewarm_pause = kPrewarmPause;
  // Icon theme searched first by the default extraction (empty = GTK's default).
  std::string icon_theme;
};

// "v1:48:{path}:{size}:{mtime ns}" for a file, "store:48:{path}" for a packaged entry.
std::string icon_key(const std::string& path, std::uint64_t size, std::uint64_t mtime_ns);
std::string store_icon_key(const std::string& path);
// "<cache_dir>/<sha256 hex of key>.png".
std::string cache_file_for(const std::string& cache_dir, const std::string& key);
// "data:image/png;base64,<standard Base64 of png>".
std::string data_url(const std::string& png);

// How long destruction waits for the service thread to finish its current item. A
// thread still busy after that (a reader stuck in the system) is left to end on its
// own: quitting never waits on it.
inline constexpr std::chrono::milliseconds kStopGrace{500};

class IconService {
 public:
  // Starts the thread, which creates the cache folder and scans before serving.
  explicit IconService(IconServiceOptions options);
  // Stops the thread after its current item, waiting at most kStopGrace for it;
  // requests still queued answer null at once.
  ~IconService();
  IconService(const IconService&) = delete;
  IconService& operator=(const IconService&) = delete;

  // The icon of `path` as a data URL, or nullopt for an unknown path, any failure, or
  // no answer within `timeout` (the service still finishes and remembers the icon).
  std::optional<std::string> request(const std::string& path, std::chrono::milliseconds timeout = kRequestTimeout);

 private:
  // Everything the thread touches; shared with it so that a thread left running after
  // destruction still owns what it uses.
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace lumo::app_icons
