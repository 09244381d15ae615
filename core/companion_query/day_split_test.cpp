#include "core/companion_query/day_split.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/companion_query/test_support.h"
#include "core/platform/local_time.h"

namespace lumo::companion_query {
namespace {

constexpr std::uint64_t kHour = 3600 * 1000;

using Runs = std::vector<std::pair<std::string, std::uint64_t>>;

Runs split(std::uint64_t start, std::uint64_t end) {
  Runs runs;
  EXPECT_TRUE(split_by_local_day(start, end, [&](const Date& d, std::uint64_t ms) {
    runs.emplace_back(format_date(d), ms);
  }));
  return runs;
}

std::uint64_t at(int y, int mo, int d, int h, int mi = 0) { return local_instant(y, mo, d, h, mi, 0); }

// Spans given in local wall time, so each case means the same in every zone; the
// daylight-saving cases name the zone whose rules they exercise.
struct SplitCase {
  const char* name;
  const char* zone;
  std::uint64_t (*start)();
  std::uint64_t (*end)();
  Runs want;
};

const SplitCase kCases[] = {
    {"across midnight", "Asia/Shanghai", [] { return at(2024, 5, 1, 23); }, [] { return at(2024, 5, 2, 1); },
     {{"2024-05-01", kHour}, {"2024-05-02", kHour}}},
    {"across midnight", "America/New_York", [] { return at(2024, 5, 1, 23); }, [] { return at(2024, 5, 2, 1); },
     {{"2024-05-01", kHour}, {"2024-05-02", kHour}}},
    {"one millisecond each side", "America/New_York", [] { return at(2024, 5, 2, 0) - 1; },
     [] { return at(2024, 5, 2, 0) + 1; }, {{"2024-05-01", 1}, {"2024-05-02", 1}}},
    {"ends at midnight", "America/New_York", [] { return at(2024, 5, 1, 22); }, [] { return at(2024, 5, 2, 0); },
     {{"2024-05-01", 2 * kHour}}},
    {"23-hour spring day", "America/New_York", [] { return at(2024, 3, 10, 0); }, [] { return at(2024, 3, 11, 0); },
     {{"2024-03-10", 23 * kHour}}},
    {"25-hour autumn day", "America/New_York", [] { return at(2024, 11, 3, 0); }, [] { return at(2024, 11, 4, 0); },
     {{"2024-11-03", 25 * kHour}}},
    {"into the spring day", "America/New_York", [] { return at(2024, 3, 9, 23, 30); },
     [] { return at(2024, 3, 10, 3, 30); }, {{"2024-03-09", kHour / 2}, {"2024-03-10", 5 * kHour / 2}}},
    {"three days over a change", "America/New_York", [] { return at(2024, 11, 2, 12); },
     [] { return at(2024, 11, 4, 12); }, {{"2024-11-02", 12 * kHour}, {"2024-11-03", 25 * kHour}, {"2024-11-04", 12 * kHour}}},
    {"empty span", "America/New_York", [] { return at(2024, 5, 1, 12); }, [] { return at(2024, 5, 1, 12); }, {}},
};

TEST(DaySplit, SpansAreCutAtTheFirstMillisecondOfTheNextLocalDay) {
  for (const auto& c : kCases) {
    query_testing::ScopedZone zone(c.zone);
    EXPECT_EQ(split(c.start(), c.end()), c.want) << c.name << " in " << c.zone;
  }
}

TEST(DaySplit, BisectionFindsTheExactBoundary) {
  for (const char* z : {"Asia/Shanghai", "America/New_York"}) {
    query_testing::ScopedZone zone(z);
    for (auto [y, mo, d] : {std::tuple{2024, 3, 10}, std::tuple{2024, 3, 11}, std::tuple{2024, 11, 4}}) {
      std::uint64_t midnight = at(y, mo, d, 0);
      auto before = local_date(midnight - 1);
      ASSERT_TRUE(before);
      EXPECT_EQ(first_instant_off_day(midnight - 5 * kHour, midnight + 7 * kHour, *before), midnight) << z;
      EXPECT_EQ(first_instant_off_day(midnight - 1, midnight, *before), midnight) << z;
    }
  }
}

}  // namespace
}  // namespace lumo::companion_query
