#include "core/app_icons/icon_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/app_index/desktop_entry.h"
#include "core/app_index/recent.h"
#include "core/platform/base64.h"
#include "core/platform/icon_extract.h"
#include "core/platform/png.h"
#include "core/platform/sha256.h"

namespace lumo::app_icons {
namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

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
    auto text = read_file(path);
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

IconService::IconService(IconServiceOptions options) : options_(std::move(options)) {
  if (!options_.scan) options_.scan = [] { return app_index::scan_apps(); };
  if (!options_.extract) options_.extract = default_extract(options_.icon_theme);
  thread_ = std::thread([this] { run(); });
}

IconService::~IconService() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  for (auto& r : requests_) r.reply->set_value(std::nullopt);
}

std::optional<std::string> IconService::request(const std::string& path, std::chrono::milliseconds timeout) {
  auto reply = std::make_shared<Reply>();
  auto answer = reply->get_future();
  {
    std::lock_guard lk(mu_);
    if (stopping_) return std::nullopt;
    requests_.push_back({path, reply});
  }
  wake_.notify_all();
  if (answer.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

std::optional<std::string> IconService::icon_for(const std::string& path) {
  std::string key;
  if (auto k = kinds_.find(path); k != kinds_.end() && k->second == app_index::kKindPackaged) {
    key = store_icon_key(path);
  } else {
    struct stat sb;
    // Metadata failures are not remembered: the file may appear or be fixed later.
    if (::stat(path.c_str(), &sb) != 0) return std::nullopt;
    std::int64_t mtime = to_ns(sb.st_mtim);
    if (mtime < 0) return std::nullopt;
    key = icon_key(path, std::uint64_t(sb.st_size), std::uint64_t(mtime));
  }
  const std::string file = cache_file_for(options_.cache_dir, key);
  if (auto it = memo_.find(file); it != memo_.end()) return it->second;

  struct stat cb;
  if (::stat(file.c_str(), &cb) == 0) {
    std::int64_t age = now_ns() - to_ns(cb.st_mtim);
    if (age >= 0 && age < std::int64_t(kCacheMaxAge.count()) * 1000000000) {
      // A cache file that cannot be read or decoded counts as absent.
      if (auto bytes = read_file(file); bytes && decode_png(*bytes)) {
        std::string url = data_url(*bytes);
        memo_[file] = url;
        return url;
      }
    }
  }

  std::optional<std::string> answer;
  if (auto png = options_.extract(path)) {
    const std::string tmp = file.substr(0, file.size() - 4) + ".tmp";
    bool written = false;
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(png->data(), std::streamsize(png->size()));
      out.close();
      written = bool(out);
    }
    // Failures only cost a re-extraction at the next start.
    if (written) std::rename(tmp.c_str(), file.c_str());
    answer = data_url(*png);
  }
  memo_[file] = answer;
  return answer;
}

void IconService::run() {
  std::error_code ec;
  std::filesystem::create_directories(options_.cache_dir, ec);

  std::vector<app_index::AppEntry> entries = options_.scan();
  std::vector<std::string> recent = app_index::read_recent(options_.cache_dir);
  std::deque<std::string> prewarm;
  {
    auto rank = [&](const std::string& p) {
      return size_t(std::find(recent.begin(), recent.end(), p) - recent.begin());
    };
    std::vector<std::pair<size_t, std::string>> order;
    for (const auto& e : entries) {
      kinds_.emplace(e.path, e.kind);
      order.emplace_back(rank(e.path), e.path);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& o : order) prewarm.push_back(std::move(o.second));
  }

  auto handle = [&](Request& r) {
    std::optional<std::string> answer;
    // Unknown paths are refused without touching the file system.
    if (kinds_.count(r.path)) answer = icon_for(r.path);
    r.reply->set_value(std::move(answer));
  };

  std::unique_lock lk(mu_);
  while (!stopping_) {
    if (!requests_.empty()) {
      Request r = std::move(requests_.front());
      requests_.pop_front();
      lk.unlock();
      handle(r);
      lk.lock();
      continue;
    }
    if (prewarm.empty()) {
      wake_.wait(lk, [&] { return stopping_ || !requests_.empty(); });
      continue;
    }
    std::string path = std::move(prewarm.front());
    prewarm.pop_front();
    lk.unlock();
    (void)icon_for(path);
    lk.lock();
    // The pause keeps pre-warming from crowding out the rest of the desktop; a request
    // or a stop ends it early.
    wake_.wait_for(lk, options_.prewarm_pause, [&] { return stopping_ || !requests_.empty(); });
  }
}

}  // namespace lumo::app_icons
