#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "core/platform/local_time.h"
#include "core/util/mutex.h"

namespace lumo {
namespace {

constexpr const char* kZoneFile = "/etc/localtime";
constexpr const char* kZoneNameFile = "/etc/timezone";
// The zone file is looked at no more often than this; TZ is looked at on every call.
constexpr std::int64_t kLookEveryMs = 1000;

// An identifier looks like "Area/City" or a single name such as "UTC"; POSIX rule
// strings carry digits, commas or angle brackets that identifiers never start with.
bool looks_like_zone_id(const std::string& s) {
  if (s.empty() || s[0] == '/' || s.find("..") != std::string::npos) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
              c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return (s[0] >= 'A' && s[0] <= 'Z');
}

std::optional<std::string> zone_after_zoneinfo(const std::string& path) {
  static constexpr std::string_view kMarker = "zoneinfo/";
  auto at = path.rfind(kMarker);
  if (at == std::string::npos) return std::nullopt;
  std::string id = path.substr(at + kMarker.size());
  // posix/ and right/ are alternative copies of the same database.
  for (std::string_view prefix : {"posix/", "right/"}) {
    if (id.rfind(prefix, 0) == 0) id = id.substr(prefix.size());
  }
  if (looks_like_zone_id(id)) return id;
  return std::nullopt;
}

std::optional<std::string> zone_id_of_tz(const std::string& tz) {
  std::string v = !tz.empty() && tz[0] == ':' ? tz.substr(1) : tz;
  if (looks_like_zone_id(v)) return v;
  return zone_after_zoneinfo(v);  // a rule string names no zone
}

std::string link_text(const char* path) {
  char buf[4096];
  ssize_t n = readlink(path, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> zone_id_of_system() {
  if (auto id = zone_after_zoneinfo(link_text(kZoneFile))) return id;
  std::ifstream in(kZoneNameFile);
  std::string line;
  if (in && std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (looks_like_zone_id(line)) return line;
  }
  return std::nullopt;
}

// What tells one state of the system's zone file from another: the file it leads to
// and, when it is a link, where the link points.
struct ZoneFileState {
  bool found = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtime_ns = 0;
  off_t size = 0;
  std::string link;
  bool operator==(const ZoneFileState&) const = default;
};

ZoneFileState zone_file_state() {
  ZoneFileState s;
  struct stat st {};
  if (stat(kZoneFile, &st) == 0) {
    s.found = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
  }
  s.link = link_text(kZoneFile);
  return s;
}

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The C library loads the zone once and keeps it while TZ is unset, even when the
// system's zone changes. This keeps it current: every call checks TZ, and the zone
// file is looked at once a second; a change makes the library load the zone again
// (tzset) and the identifier is read again in the same step, under the write lock,
// so that a reader holding the read lock sees identifier and offsets of one zone.
class Zone {
 public:
  // Calls f(id) under a read lock under which the C library's zone and the identifier
  // `id` are current and hold still; answers what f answers.
  template <class F>
  auto read(F&& f) LUMO_EXCLUDES(mu_) {
    {
      ReaderLock hold(mu_);
      if (fresh()) return f(std::as_const(id_));
    }
    {
      WriterLock hold(mu_);
      refresh();
    }
    ReaderLock hold(mu_);
    return f(std::as_const(id_));
  }

 private:
  bool same_tz(const char* tz) const LUMO_REQUIRES_SHARED(mu_) { return tz ? tz_ && *tz_ == tz : !tz_; }
  bool fresh() const LUMO_REQUIRES_SHARED(mu_) {
    return loaded_ && same_tz(std::getenv("TZ")) && (tz_ || monotonic_ms() < next_look_ms_.load());
  }

  void refresh() LUMO_REQUIRES(mu_) {
    const char* tz = std::getenv("TZ");
    if (tz) {
      if (loaded_ && same_tz(tz)) return;
      tzset();
      tz_ = tz;
      id_ = zone_id_of_tz(*tz_);
      loaded_ = true;
      return;
    }
    const std::int64_t now = monotonic_ms();
    if (loaded_ && !tz_ && now < next_look_ms_.load()) return;  // another thread just looked
    next_look_ms_.store(now + kLookEveryMs);
    ZoneFileState before = zone_file_state();
    if (loaded_ && !tz_ && before == file_) return;
    // The file may be replaced again while it is being read: load until the state
    // before and after the load agree (a few times at most).
    for (int tries = 0; tries < 3; ++tries) {
      tzset();
      id_ = zone_id_of_system();
      ZoneFileState after = zone_file_state();
      if (after == before) break;
      before = after;
    }
    file_ = before;
    tz_.reset();
    loaded_ = true;
  }

  SharedMutex mu_;
  bool loaded_ LUMO_GUARDED_BY(mu_) = false;
  std::optional<std::string> tz_ LUMO_GUARDED_BY(mu_);  // TZ when last loaded
  ZoneFileState file_ LUMO_GUARDED_BY(mu_);             // the zone file when last loaded
  std::optional<std::string> id_ LUMO_GUARDED_BY(mu_);
  std::atomic<std::int64_t> next_look_ms_{0};
};

// Never destroyed: threads may still ask for a date while the process exits.
Zone& zone() {
  static Zone& z = *new Zone;
  return z;
}

tm local_tm(std::uint64_t instant_ms) {
  time_t secs = static_cast<time_t>(instant_ms / 1000);
  tm out{};
  localtime_r(&secs, &out);
  return out;
}

std::string offset_of(const tm& t) {
  long off = t.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return buf;
}

}  // namespace

std::string local_day(std::uint64_t instant_ms) {
  tm t = zone().read([&](const auto&) { return local_tm(instant_ms); });
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

std::string utc_offset_text(std::uint64_t instant_ms) {
  return zone().read([&](const auto&) { return offset_of(local_tm(instant_ms)); });
}

std::optional<std::string> time_zone_id() {
  return zone().read([](const std::optional<std::string>& id) { return id; });
}

std::string time_zone_text(std::uint64_t instant_ms) {
  return zone().read([&](const std::optional<std::string>& id) { return id ? *id : offset_of(local_tm(instant_ms)); });
}

std::uint64_t local_instant(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  time_t secs = zone().read([&](const auto&) { return mktime(&t); });
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs) * 1000;
}

}  // namespace lumo
