#include "core/platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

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

}  // namespace
}  // namespace lumo
