/*
 * Checks level lookup, settling and applying against an in-memory archive, using real local-time
 * conversion. The fixture fixes the time zone and supplies records whose single interval matches
 * their duration; tests then alter the rule, total, ledger or intervals to reach one branch at a
 * time. Most expected figures rest on the default rule, under which 300 seconds make one point and
 * a day is capped at 36.
 */
#include "core/companionship/settlement.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <limits>

#include "core/platform/local_time.h"

namespace lumo::companionship {
namespace {

constexpr std::uint64_t kMin = 60'000;
constexpr std::uint64_t kHour = 60 * kMin;

// The time zone is process-wide state, so the fixture saves TZ before each test and puts it back
// afterwards.
class SettlementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may not survive the setenv that
    // follows.
    if (const char* tz = getenv("TZ")) saved_tz_ = tz;
    use_zone("Asia/Shanghai");
    archive_.profileId = "profile";
  }
  void TearDown() override {
    // A TZ that was unset is removed again, since an empty value is not the same as none.
    if (saved_tz_) setenv("TZ", saved_tz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    // Makes the C library pick up the changed variable before any local time is computed.
    tzset();
  }
  // A record of `seconds` effective time counted in one interval from `start`.
  static Record record(std::uint64_t start, std::uint64_t seconds, std::string id = "s") {
    Record r;
    r.sessionId = std::move(id);
    r.activityId = "work";
    r.petId = "default";
    r.targetSeconds = seconds;
    r.effectiveSeconds = seconds;
    r.startedAt = start;
    r.endedAt = start + seconds * 1000;
    r.endReason = "completed";
    // Covers exactly the effective time, so place_points() succeeds unless a test replaces the
    // intervals.
    r.activeIntervals = {{start, start + seconds * 1000}};
    return r;
  }
  SessionSettlement settle_ok(const Record& r) {
    auto s = settle(archive_, r, r.endedAt);
    EXPECT_TRUE(s) << s.error();
    // A failed settle is reported above, and the empty settlement lets the test continue without
    // dereferencing an error.
    return s ? *s : SessionSettlement{};
  }

  Archive archive_;
  std::optional<std::string> saved_tz_;
};

// Lower bounds are inclusive: 5 stays in level 1, while 6 enters level 2.
TEST(LevelLookup, DefaultAndOddTables) {
  const std::vector<AffinityLevel> defaults = AffinityRule{}.levels;
  struct Case {
    std::vector<AffinityLevel> levels;
    std::uint64_t total;
    LevelInfo expected;
  } cases[] = {
      {defaults, 0, {1, 0, 6}},
      {defaults, 5, {1, 0, 6}},
      {defaults, 6, {2, 6, 20}},
      {defaults, 99, {5, 60, 100}},
      {defaults, 100, {6, 100, std::nullopt}},
      {defaults, std::numeric_limits<std::uint64_t>::max(), {6, 100, std::nullopt}},
      {{{3, 20}, {1, 0}, {2, 6}}, 7, {2, 6, 20}},    // unsorted
      {{{2, 10}, {3, 20}}, 5, {1, 0, 10}},           // nothing qualifies
      {{}, 42, {1, 0, std::nullopt}},                // empty table
  };
  for (const auto& c : cases) EXPECT_EQ(level_lookup(c.levels, c.total), c.expected) << c.total;
}

TEST_F(SettlementTest, RuleGateAndShortSessions) {
  const std::uint64_t start = local_instant(2026, 5, 1, 9, 0, 0);
  archive_.growth.totalAffinity = 7;

  archive_.affinityRule.enabled = false;
  auto off = settle_ok(record(start, 3600));
  EXPECT_EQ(off.resultReason, "rule_disabled");
  EXPECT_EQ(off.actualDelta, 0u);
  EXPECT_EQ(off.discardedSeconds, 0u);
  EXPECT_TRUE(off.dayAllocations.empty());
  // A session without points still records one stage, standing still at 7 within the 6 to 20
  // level.
  EXPECT_EQ(off.progressStages, (std::vector<SettlementProgress>{{2, 6, 20, 7, 7}}));

  archive_.affinityRule.enabled = true;
  // One millisecond after the start is enough to exclude the session; an effectiveAt equal to the
  // start, used next, admits it.
  archive_.affinityRule.effectiveAt = start + 1;
  EXPECT_EQ(settle_ok(record(start, 3600)).resultReason, "rule_disabled");

  archive_.affinityRule.effectiveAt = start;
  auto short_one = settle_ok(record(start, 299));
  EXPECT_EQ(short_one.resultReason, "insufficient_duration");
  EXPECT_EQ(short_one.discardedSeconds, 299u);
  EXPECT_EQ(short_one.basePoints, 0u);

  archive_.affinityRule.secondsPerPoint = 0;
  // Calls settle() directly because settle_ok() expects success.
  EXPECT_EQ(settle(archive_, record(start, 3600), start).error(), kZeroSecondsPerPointText);
}

TEST_F(SettlementTest, PointsCompletingAtMidnightBelongToTheNextDay) {
  // The first point completes at 23:55 and the second exactly at midnight, which already counts as
  // May 2. That leaves 1 point on the old day and 11 on the new.
  const std::uint64_t start = local_instant(2026, 5, 1, 23, 50, 0);
  auto s = settle_ok(record(start, 3600 + 299));
  EXPECT_EQ(s.basePoints, 12u);
  EXPECT_EQ(s.discardedSeconds, 299u);
  EXPECT_EQ(s.dayAllocations, (std::vector<DayAllocation>{{"2026-05-01", 1, 1, 0}, {"2026-05-02", 11, 11, 0}}));
  EXPECT_EQ(s.resultReason, "awarded");
  EXPECT_EQ(s.timeZone, "Asia/Shanghai");
  EXPECT_EQ(s.profileId, "profile");
  EXPECT_EQ(s.sessionId, "s");
  EXPECT_EQ(s.ruleVersion, 1u);
}

TEST_F(SettlementTest, PointsSpanningIntervalsAreDatedWhereTheyComplete) {
  // 4 min before midnight + 1 min after a pause that crosses midnight: the point
  // completes after midnight, one ms of pause does not count.
  const std::uint64_t day_end = local_instant(2026, 5, 2, 0, 0, 0);
  Record r = record(day_end - 4 * kMin, 300);
  // Listed out of order to exercise the sort. The earlier interval gives 240000 ms and the later
  // one the missing 60000, completing the point at 00:11.
  r.activeIntervals = {{day_end + 10 * kMin, day_end + 11 * kMin}, {day_end - 4 * kMin, day_end}};
  auto s = settle_ok(r);
  EXPECT_EQ(s.dayAllocations, (std::vector<DayAllocation>{{"2026-05-02", 1, 1, 0}}));

  // The first millisecond short of a point on the old day, the point lands on it.
  r.activeIntervals = {{day_end - 5 * kMin - 1, day_end - 1}};
  r.startedAt = day_end - 5 * kMin - 1;
  EXPECT_EQ(settle_ok(r).dayAllocations, (std::vector<DayAllocation>{{"2026-05-01", 1, 1, 0}}));
}

// Days across daylight-saving changes: 287 points from 23:50 local the evening
// before. A 23-hour day holds 276 point completions, a 25-hour day 300.
TEST_F(SettlementTest, DaylightSavingNightsFollowTheLocalRules) {
  // 287 points take 23 hours 55 minutes. The first completes at 23:55 on the old day; a 23-hour
  // day then takes 276 and leaves 10 for the day after, while a 25-hour day takes all 286 that
  // remain.
  struct Case {
    const char* zone;
    int y, m, d;
    std::vector<DayAllocation> expected;
  } cases[] = {
      {"America/New_York", 2026, 3, 7, {{"2026-03-07", 1, 1, 0}, {"2026-03-08", 276, 276, 0}, {"2026-03-09", 10, 10, 0}}},
      {"Europe/Berlin", 2026, 3, 28, {{"2026-03-28", 1, 1, 0}, {"2026-03-29", 276, 276, 0}, {"2026-03-30", 10, 10, 0}}},
      {"America/New_York", 2026, 10, 31, {{"2026-10-31", 1, 1, 0}, {"2026-11-01", 286, 286, 0}}},
      {"Europe/Berlin", 2026, 10, 24, {{"2026-10-24", 1, 1, 0}, {"2026-10-25", 286, 286, 0}}},
  };
  // Above the 287 points earned, so the cap cannot hide where they were placed.
  archive_.affinityRule.dailyCap = 1000;
  for (const auto& c : cases) {
    // Has to precede local_instant(), which turns the wall-clock start into an instant under the
    // current zone.
    use_zone(c.zone);
    auto s = settle_ok(record(local_instant(c.y, c.m, c.d, 23, 50, 0), 287 * 300));
    EXPECT_EQ(s.dayAllocations, c.expected) << c.zone << " " << c.m;
    EXPECT_EQ(s.timeZone, c.zone);
  }
}

TEST_F(SettlementTest, DailyCapCountsEarlierSessionsOfTheSameDayAndPet) {
  const std::uint64_t morning = local_instant(2026, 5, 1, 8, 0, 0);
  // Three hours are 10800 seconds, or 36 points, which fills the day's cap and leaves the second
  // session no room.
  auto first = settle_ok(record(morning, 3 * 3600, "a"));
  EXPECT_EQ(first.dayAllocations, (std::vector<DayAllocation>{{"2026-05-01", 36, 36, 0}}));
  EXPECT_EQ(first.resultReason, "awarded");
  ASSERT_TRUE(apply_settlement(archive_, first));

  auto second = settle_ok(record(morning + 4 * kHour, 3 * 3600, "b"));
  EXPECT_EQ(second.dayAllocations, (std::vector<DayAllocation>{{"2026-05-01", 36, 0, 36}}));
  EXPECT_EQ(second.actualDelta, 0u);
  EXPECT_EQ(second.resultReason, "daily_cap");
  // Applying a settlement with no award adds no ledger points, yet it still joins the settlement
  // list, hence one ledger row and two settlements.
  ASSERT_TRUE(apply_settlement(archive_, second));
  EXPECT_EQ(archive_.dailyLedger, (std::vector<DailyLedger>{{"profile", "default", "2026-05-01", 36}}));
  EXPECT_EQ(archive_.growth.totalAffinity, 36u);
  EXPECT_EQ(archive_.settlements.size(), 2u);

  // Another pet's entries and another profile's entries do not count.
  Record other_pet = record(morning + 8 * kHour, 600, "c");
  other_pet.petId = "other";
  EXPECT_EQ(settle_ok(other_pet).actualDelta, 2u);
  // The existing ledger row stays under "profile", so the renamed archive starts the day with full
  // room: 600 seconds give 2 points.
  archive_.profileId = "imported";
  EXPECT_EQ(settle_ok(record(morning + 8 * kHour, 600, "d")).actualDelta, 2u);
}

// The first case ends exactly on a threshold, the second enters the top level, the third crosses
// two thresholds, and the last starts at the top, where there is no upper bound.
TEST_F(SettlementTest, ProgressStagesAcrossLevels) {
  const std::uint64_t start = local_instant(2026, 5, 1, 8, 0, 0);
  struct Case {
    std::uint64_t before, points;
    std::vector<SettlementProgress> stages;
    std::uint8_t level;
  } cases[] = {
      {19, 1, {{2, 6, 20, 19, 20}, {3, 20, 40, 20, 20}}, 3},
      {95, 10, {{5, 60, 100, 95, 100}, {6, 100, std::nullopt, 100, 105}}, 6},
      {0, 36, {{1, 0, 6, 0, 6}, {2, 6, 20, 6, 20}, {3, 20, 40, 20, 36}}, 3},
      {120, 1, {{6, 100, std::nullopt, 120, 121}}, 6},
  };
  for (const auto& c : cases) {
    // Nothing is applied between cases, so the ledger stays empty and each case has the whole
    // daily cap.
    archive_.growth.totalAffinity = c.before;
    auto s = settle_ok(record(start, c.points * 300));
    EXPECT_EQ(s.progressStages, c.stages) << c.before;
    EXPECT_EQ(s.currentLevel, c.level);
    EXPECT_EQ(s.beforeTotal, c.before);
    EXPECT_EQ(s.afterTotal, c.before + c.points);
  }
}

TEST_F(SettlementTest, BrokenIntervalsAndOverflowsFail) {
  const std::uint64_t start = local_instant(2026, 5, 1, 8, 0, 0);
  Record r = record(start, 900);
  // The first interval supplies 600000 of the 900000 ms needed, so the walk goes on to the second
  // and meets the overlap.
  r.activeIntervals = {{start, start + 10 * kMin}, {start + 5 * kMin, start + 20 * kMin}};
  EXPECT_EQ(settle(archive_, r, start).error(), kOverlappingIntervalsText);
  r = record(start, 300);

  // One millisecond short of the 300000 required.
  r.activeIntervals = {{start, start + 299'999}};
  EXPECT_EQ(settle(archive_, r, start).error(), kMissingIntervalsText);
  r.activeIntervals = {};
  EXPECT_EQ(settle(archive_, r, start).error(), kMissingIntervalsText);

  // An empty interval is skipped, not an overlap.
  r.activeIntervals = {{start, start}, {start, start + 300'000}};
  EXPECT_TRUE(settle(archive_, r, start));

  archive_.growth.totalAffinity = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(settle(archive_, record(start, 300), start).error(), kTotalOverflowText);

  archive_.growth.totalAffinity = 0;
  // With the cap and the ledger entry both at the maximum there is no room left, so settle()
  // awards nothing and succeeds.
  archive_.affinityRule.dailyCap = std::numeric_limits<std::uint64_t>::max();
  archive_.dailyLedger = {{"profile", "default", "2026-05-01", std::numeric_limits<std::uint64_t>::max()}};
  auto s = settle(archive_, record(start, 300), start);
  ASSERT_TRUE(s);
  Archive before = archive_;
  // Written by hand, because settle() gave this day zero points and apply_settlement() would skip
  // it without reaching the overflow check.
  s->dayAllocations = {{"2026-05-01", 1, 1, 0}};
  EXPECT_EQ(apply_settlement(archive_, *s).error(), kLedgerOverflowText);
  // Comparing whole archives shows that the ledger, total and settlement list all stayed as they
  // were.
  EXPECT_EQ(archive_, before);
}

}  // namespace
}  // namespace lumo::companionship
