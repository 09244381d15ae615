#include "core/app_icons/icon_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "core/app_index/desktop_entry.h"
#include "core/app_index/recent.h"
#include "core/platform/base64.h"
#include "core/platform/icon_extract.h"
#include "core/platform/png.h"
#include "core/util/mutex.h"
#include "core/platform/regular_file.h"
#include "core/platform/sha256.h"

namespace lumo::app_icons {
namespace {

// Our own cache files are small PNGs of at most 256 pixels a side; a file of that name
// that is anything else (too big, a link, a FIFO) is not one of ours.
constexpr std::size_t kMaxCacheFileBytes = 1 << 20;
constexpr int kMaxCachedSide = 256;
// The desktop file is read again for its Icon= line, capped as in the scan.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

std::int64_t to_ns(const timespec& ts) { return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

std::int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return to_ns(ts);
}

// The default extraction: the desktop entry's Icon= value through a thread-confined
// extractor, created on first use on the service thread.
std::function<std::optional<std::string>(const std::string&)> default_extract(const std::string& theme) {
  auto extractor = std::make_shared<std::unique_ptr<IconExtractor>>();
  return [extractor, theme](const std::string& path) -> std::optional<std::string> {
    auto text = read_regular_file(path, {kMaxEntryBytes});
    if (!text) return std::nullopt;
    auto entry = app_index::parse_desktop_entry(*text, {});
    if (!entry || entry->icon.empty()) return std::nullopt;
    if (!*extractor) *extractor = std::make_unique<IconExtractor>(theme);
    return (*extractor)->png_for_icon(entry->icon);
  };
}

}  // namespace

std::string icon_key(const std::string& path, std::uint64_t size, std::uint64_t mtime_ns) {
  return "v1:48:" + path + ":" + std::to_string(size) + ":" + std::to_string(mtime_ns);
}
std::string store_icon_key(const std::string& path) { return "store:48:" + path; }
std::string cache_file_for(const std::string& cache_dir, const std::string& key) {
  return cache_dir + "/" + sha256_hex(key) + ".png";
}
std::string data_url(const std::string& png) { return "data:image/png;base64," + base64_encode(png); }

struct IconService::State {
  using Reply = std::promise<std::optional<std::string>>;
  struct Request {
    std::string path;
    std::shared_ptr<Reply> reply;
  };

  explicit State(IconServiceOptions o) : options(std::move(o)) {}
  void run() LUMO_EXCLUDES(mu);
  std::optional<std::string> icon_for(const std::string& path);

  IconServiceOptions options;
  Mutex mu;
  CondVar wake;   // requests, stopping
  CondVar ended;  // exited
  std::deque<Request> requests LUMO_GUARDED_BY(mu);
  bool stopping LUMO_GUARDED_BY(mu) = false;
  bool exited LUMO_GUARDED_BY(mu) = false;
  // Service thread only.
  std::unordered_map<std::string, std::string> kinds;               // known path -> kind
  std::unordered_map<std::string, std::optional<std::string>> memo;  // cache file -> answer
};

IconService::IconService(IconServiceOptions options) {
  if (!options.scan) options.scan = [] { return app_index::scan_apps(); };
  if (!options.extract) options.extract = default_extract(options.icon_theme);
  state_ = std::make_shared<State>(std::move(options));
  thread_ = std::thread([state = state_] {
    state->run();
    MutexLock hold(state->mu);
    state->exited = true;
    state->ended.notify_all();
  });
}

IconService::~IconService() {
  std::deque<State::Request> left;
  bool exited;
  {
    State& st = *state_;
    MutexLock hold(st.mu);
    st.stopping = true;
    left.swap(st.requests);
    st.wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (!st.exited) {
      const auto rest = deadline - std::chrono::steady_clock::now();
      if (rest <= decltype(rest)::zero() || !st.ended.wait_for(st.mu, rest)) break;
    }
    exited = st.exited;
  }
  for (auto& r : left) r.reply->set_value(std::nullopt);
  if (exited) {
    thread_.join();
  } else {
    std::cerr << "[search] icon service still busy at exit; not waiting for it\n";
    thread_.detach();
  }
}

std::optional<std::string> IconService::request(const std::string& path, std::chrono::milliseconds timeout) {
  auto reply = std::make_shared<State::Reply>();
  auto answer = reply->get_future();
  {
    MutexLock hold(state_->mu);
    if (state_->stopping) return std::nullopt;
    state_->requests.push_back({path, reply});
  }
  state_->wake.notify_all();
  if (answer.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

std::optional<std::string> IconService::State::icon_for(const std::string& path) {
  std::string key;
  if (auto k = kinds.find(path); k != kinds.end() && k->second == app_index::kKindPackaged) {
    key = store_icon_key(path);
  } else {
    struct stat sb;
    // Metadata failures are not remembered: the file may appear or be fixed later.
    if (::stat(path.c_str(), &sb) != 0) return std::nullopt;
    std::int64_t mtime = to_ns(sb.st_mtim);
    if (mtime < 0) return std::nullopt;
    key = icon_key(path, std::uint64_t(sb.st_size), std::uint64_t(mtime));
  }
  const std::string file = cache_file_for(options.cache_dir, key);
  if (auto it = memo.find(file); it != memo.end()) return it->second;

  struct stat cb;
  if (::stat(file.c_str(), &cb) == 0) {
    std::int64_t age = now_ns() - to_ns(cb.st_mtim);
    if (age >= 0 && age < std::int64_t(kCacheMaxAge.count()) * 1000000000) {
      // A cache file that cannot be read or decoded counts as absent.
      auto bytes = read_regular_file(file, {kMaxCacheFileBytes, /*follow_links=*/false});
      if (bytes && decode_png(*bytes, kMaxCachedSide)) {
        std::string url = data_url(*bytes);
        memo[file] = url;
        return url;
      }
    }
  }

  std::optional<std::string> answer;
  if (auto png = options.extract(path)) {
    const std::string tmp = file.substr(0, file.size() - 4) + ".tmp";
    // Failures only cost a re-extraction at the next start.
    if (write_new_file(tmp, *png)) std::rename(tmp.c_str(), file.c_str());
    answer = data_url(*png);
  }
  memo[file] = answer;
  return answer;
}

void IconService::State::run() {
  std::error_code ec;
  std::filesystem::create_directories(options.cache_dir, ec);

  std::vector<app_index::AppEntry> entries = options.scan();
  std::vector<std::string> recent = app_index::read_recent(options.cache_dir);
  std::deque<std::string> prewarm;
  {
    auto rank = [&](const std::string& p) {
      return size_t(std::find(recent.begin(), recent.end(), p) - recent.begin());
    };
    std::vector<std::pair<size_t, std::string>> order;
    for (const auto& e : entries) {
      kinds.emplace(e.path, e.kind);
      order.emplace_back(rank(e.path), e.path);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& o : order) prewarm.push_back(std::move(o.second));
  }

  auto handle = [&](Request& r) {
    std::optional<std::string> answer;
    // Unknown paths are refused without touching the file system.
    if (kinds.count(r.path)) answer = icon_for(r.path);
    r.reply->set_value(std::move(answer));
  };

  mu.lock();
  while (!stopping) {
    if (!requests.empty()) {
      Request r = std::move(requests.front());
      requests.pop_front();
      mu.unlock();
      handle(r);
      mu.lock();
      continue;
    }
    if (prewarm.empty()) {
      wake.wait(mu);
      continue;
    }
    std::string path = std::move(prewarm.front());
    prewarm.pop_front();
    mu.unlock();
    (void)icon_for(path);
    mu.lock();
    // The pause keeps pre-warming from crowding out the rest of the desktop; a request
    // or a stop ends it early.
    const auto until = std::chrono::steady_clock::now() + options.prewarm_pause;
    while (!stopping && requests.empty()) {
      const auto rest = until - std::chrono::steady_clock::now();
      if (rest <= decltype(rest)::zero() || !wake.wait_for(mu, rest)) break;
    }
  }
  mu.unlock();
}

}  // namespace lumo::app_icons
