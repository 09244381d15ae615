/*
 * Checks day boundaries against expected instants in several real time zones. Each test puts a
 * ScopedZone in place before it converts anything, because at(), local_date() and day_span()
 * depend on the process-wide TZ at the moment of the call. The expected starts come from
 * local_instant(), which converts in the opposite direction to the bisection under test. Single
 * days, intervals cut by a day, and dates beyond the range of instants are covered in turn.
 */
#include "core/companion_query/day_split.h"

#include <gtest/gtest.h>

#include "core/companion_query/test_support.h"
#include "core/platform/local_time.h"

namespace lumo::companion_query {
namespace {

constexpr std::uint64_t kHour = 3600 * 1000;

std::uint64_t at(int y, int mo, int d, int h, int mi = 0) { return local_instant(y, mo, d, h, mi, 0); }

// Each day is given with the zone whose rules it exercises; the plain days run in a
// zone with daylight saving and one without.
struct SpanCase {
  const char* zone;
  Date day;
  int first_hour;  // local hour of the day's first instant
  std::uint64_t length;
};

const SpanCase kSpans[] = {
    {"Asia/Shanghai", {2024, 5, 2}, 0, 24 * kHour},
    {"America/New_York", {2024, 5, 2}, 0, 24 * kHour},
    {"America/New_York", {2024, 3, 10}, 0, 23 * kHour},   // spring forward
    {"America/New_York", {2024, 11, 3}, 0, 25 * kHour},   // fall back
    {"America/New_York", {2024, 2, 29}, 0, 24 * kHour},
    {"America/Sao_Paulo", {2018, 11, 4}, 1, 23 * kHour},  // midnight skipped: the day begins at 01:00
    {"America/Sao_Paulo", {2019, 2, 16}, 0, 25 * kHour},
};

TEST(DaySplit, DaysSpanFromTheirFirstMillisecondToTheNextDays) {
  for (const auto& c : kSpans) {
    query_testing::ScopedZone zone(c.zone);
    const DaySpan span = day_span(c.day);
    const std::string name = format_date(c.day) + " in " + c.zone;
    EXPECT_EQ(span.start, at(static_cast<int>(c.day.year), c.day.month, c.day.day, c.first_hour)) << name;
    EXPECT_EQ(span.end - span.start, c.length) << name;
    EXPECT_EQ(local_date(span.start), c.day) << name;
    // With the check above, this pins the start to one exact millisecond: the instant before it
    // still belongs to another day.
    EXPECT_NE(local_date(span.start - 1), c.day) << name;
    EXPECT_EQ(local_date(span.end - 1), c.day) << name;
    EXPECT_EQ(local_date(span.end), next_day(c.day)) << name;
  }
}

TEST(DaySplit, SpansCrossingMidnightAreCutAtTheNextDaysFirstMillisecond) {
  struct Case {
    const char* name;
    // Functions, not values, because the table is built before any ScopedZone exists and the same
    // wall-clock time is a different instant in each zone.
    std::uint64_t (*from)();
    std::uint64_t (*to)();
    Date day;
    std::uint64_t shanghai, new_york;  // milliseconds on `day`
  };
  // On 2024-03-10 New York skips from 02:00 to 03:00, so midnight to 03:30 lasts 2.5 hours there
  // and 3.5 in Shanghai.
  const Case cases[] = {
      {"23:00-01:00, first day", [] { return at(2024, 5, 1, 23); }, [] { return at(2024, 5, 2, 1); }, {2024, 5, 1}, kHour, kHour},
      {"23:00-01:00, second day", [] { return at(2024, 5, 1, 23); }, [] { return at(2024, 5, 2, 1); }, {2024, 5, 2}, kHour, kHour},
      {"a millisecond each side", [] { return at(2024, 5, 2, 0) - 1; }, [] { return at(2024, 5, 2, 0) + 1; },
       {2024, 5, 2}, 1, 1},
      {"ends at midnight", [] { return at(2024, 5, 1, 22); }, [] { return at(2024, 5, 2, 0); }, {2024, 5, 2}, 0, 0},
      {"into the 23-hour day", [] { return at(2024, 3, 9, 23, 30); }, [] { return at(2024, 3, 10, 3, 30); },
       {2024, 3, 10}, 7 * kHour / 2, 5 * kHour / 2},
      {"over the whole 25-hour day", [] { return at(2024, 11, 2, 12); }, [] { return at(2024, 11, 4, 12); },
       {2024, 11, 3}, 24 * kHour, 25 * kHour},
  };
  for (const char* z : {"Asia/Shanghai", "America/New_York"}) {
    query_testing::ScopedZone zone(z);
    for (const auto& c : cases) {
      const std::uint64_t want = std::string_view(z) == "Asia/Shanghai" ? c.shanghai : c.new_york;
      EXPECT_EQ(day_span(c.day).overlap(c.from(), c.to()), want) << c.name << " in " << z;
    }
  }
}

TEST(DaySplit, DaysOutsideTheInstantRangeAreEmpty) {
  query_testing::ScopedZone zone("UTC");
  EXPECT_EQ(day_start({1970, 1, 1}), 0u);
  // Instant 0 already has a later date, so this day and the next both start at 0 and the span
  // between them is empty.
  EXPECT_EQ(day_start({1969, 12, 31}), 0u);
  EXPECT_EQ(day_start({1970, 1, 2}), 24 * kHour);
  // Milliseconds in 64 bits run out after about 584 million years, before this date, so the
  // bisection is never entered.
  EXPECT_EQ(day_start({999999999, 1, 1}), UINT64_MAX);
  EXPECT_EQ(next_day({2024, 2, 28}), (Date{2024, 2, 29}));
  EXPECT_EQ(next_day({2023, 2, 28}), (Date{2023, 3, 1}));
  EXPECT_EQ(next_day({2024, 12, 31}), (Date{2025, 1, 1}));
}

}  // namespace
}  // namespace lumo::companion_query
