#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/platform/local_time.h"

namespace lumo {
namespace {

tm local_tm(std::uint64_t instant_ms) {
  time_t secs = static_cast<time_t>(instant_ms / 1000);
  tm out{};
  localtime_r(&secs, &out);
  return out;
}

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

}  // namespace

std::string local_day(std::uint64_t instant_ms) {
  tm t = local_tm(instant_ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

std::string utc_offset_text(std::uint64_t instant_ms) {
  tm t = local_tm(instant_ms);
  long off = t.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return buf;
}

std::optional<std::string> time_zone_id() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string v = tz[0] == ':' ? tz + 1 : tz;
    if (looks_like_zone_id(v)) return v;
    if (auto id = zone_after_zoneinfo(v)) return id;
    return std::nullopt;  // a rule string names no zone
  }
  char buf[4096];
  ssize_t n = readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    if (auto id = zone_after_zoneinfo(buf)) return id;
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (in && std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (looks_like_zone_id(line)) return line;
  }
  return std::nullopt;
}

std::string time_zone_text(std::uint64_t instant_ms) {
  if (auto id = time_zone_id()) return *id;
  return utc_offset_text(instant_ms);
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
  time_t secs = mktime(&t);
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs) * 1000;
}

}  // namespace lumo
