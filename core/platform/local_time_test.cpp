#include "core/platform/local_time.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace lumo {
namespace {

class ZoneTest : public ::testing::Test {
 protected:
  void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_ = getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

TEST_F(ZoneTest, DaysAndOffsetsFollowTheZoneAcrossDaylightSaving) {
  use_zone("America/New_York");
  // 2026-03-08 02:00 EST jumps to 03:00 EDT; 06:59:59.999Z is the last ms of 01:59:59 EST.
  EXPECT_EQ(local_day(1772953199999), "2026-03-08");
  EXPECT_EQ(utc_offset_text(1772953199999), "-05:00");
  EXPECT_EQ(utc_offset_text(1772953200000), "-04:00");
  // Midnight local is 05:00Z in winter.
  EXPECT_EQ(local_day(1772946000000 - 1), "2026-03-07");
  EXPECT_EQ(local_day(1772946000000), "2026-03-08");
  EXPECT_EQ(local_instant(2026, 3, 8, 0, 0, 0), 1772946000000u);
  EXPECT_EQ(time_zone_id(), "America/New_York");

  use_zone("Asia/Kolkata");
  EXPECT_EQ(utc_offset_text(0), "+05:30");
}

TEST_F(ZoneTest, RuleStringsAreNotIdentifiers) {
  use_zone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(time_zone_id(), std::nullopt);
  EXPECT_EQ(time_zone_text(0), "-05:00");
  use_zone(":Europe/Berlin");
  EXPECT_EQ(time_zone_text(0), "Europe/Berlin");
  use_zone("/usr/share/zoneinfo/Asia/Shanghai");
  EXPECT_EQ(time_zone_text(0), "Asia/Shanghai");
}

// 2026-03-08 20:00Z: already Monday in Tokyo, still Sunday afternoon in New York.
constexpr std::uint64_t kSundayEvening = 1773000000000;

std::string seen_at(std::uint64_t instant) {
  return local_day(instant) + " " + utc_offset_text(instant) + " " + time_zone_text(instant);
}

TEST_F(ZoneTest, ATzChangedWhileRunningIsSeenWithoutTzset) {
  use_zone("Asia/Tokyo");
  EXPECT_EQ(seen_at(kSundayEvening), "2026-03-09 +09:00 Asia/Tokyo");
  // Another part of the process sets TZ and nobody calls tzset().
  setenv("TZ", "America/New_York", 1);
  EXPECT_EQ(seen_at(kSundayEvening), "2026-03-08 -04:00 America/New_York");
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  EXPECT_EQ(seen_at(kSundayEvening), "2026-03-08 -04:00 -04:00");
}

// Runs `body` in a child process that sees `etc` as its /etc (a private user and mount
// namespace), so the test can change the system's zone file without touching the
// machine's. Answers what the child wrote, or nullopt when namespaces are not allowed.
std::optional<std::string> with_own_etc(const std::string& etc, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto write_file = [](const char* path, const std::string& text) {
      int fd = open(path, O_WRONLY);
      bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(3);
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      _exit(3);
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(3);
    if (mount(etc.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) _exit(3);
    std::string out = body();
    ssize_t n = write(fds[1], out.data(), out.size());
    _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return out;
}

TEST_F(ZoneTest, AChangedSystemZoneFileIsSeenWhileRunning) {
  unsetenv("TZ");
  tzset();
  char tmpl[] = "/tmp/lumo-zone-XXXXXX";
  const std::string etc = mkdtemp(tmpl);
  const std::string link = etc + "/localtime";
  ASSERT_EQ(symlink("/usr/share/zoneinfo/Asia/Tokyo", link.c_str()), 0);
  ASSERT_EQ(symlink("/usr/share/zoneinfo/America/New_York", (etc + "/next").c_str()), 0);

  auto seen = with_own_etc(etc, [&] {
    // What the process saw before, then after the zone was switched the way
    // timedatectl does it: a new link renamed over /etc/localtime. The zone file is
    // looked at once a second at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string out = seen_at(kSundayEvening);
    rename("/etc/next", "/etc/localtime");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return out + "\n" + seen_at(kSundayEvening);
  });
  unlink(link.c_str());
  unlink((etc + "/next").c_str());
  rmdir(etc.c_str());
  if (!seen) GTEST_SKIP() << "user and mount namespaces are not available here";
  EXPECT_EQ(*seen, "2026-03-09 +09:00 Asia/Tokyo\n2026-03-08 -04:00 America/New_York");
}

}  // namespace
}  // namespace lumo
