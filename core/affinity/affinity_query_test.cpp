/*
 * Tests the affinity queries through their registered commands, so argument parsing and archive
 * loading are covered along with the query code. Each test edits an in-memory archive, and the
 * helpers write it to disk before every call. The time zone and the clock are fixed, which makes
 * the local day predictable. The last test writes broken files itself to see load errors come
 * through.
 */
#include "core/affinity/affinity_query.h"

#include <gtest/gtest.h>

#include "core/affinity/commands.h"
#include "core/companion_query/test_support.h"
#include "core/companionship/archive_json.h"
#include "core/platform/local_time.h"

namespace lumo::affinity {
namespace {

using companionship::AffinityRule;
using companionship::Archive;
using companionship::DailyLedger;
using companionship::Record;
using companionship::SessionSettlement;

// The hour is local, so the result depends on the zone the fixture has set.
std::uint64_t at(int y, int mo, int d, int h) { return local_instant(y, mo, d, h, 0, 0); }

// A finished session of 30 minutes without a pause: 1800 s of target and effective time, 1,800,000
// ms from start to end.
Record record(std::string id, std::uint64_t start, std::string activity = "work") {
  Record r;
  r.sessionId = std::move(id);
  r.activityId = std::move(activity);
  r.petId = "default";
  r.targetSeconds = 1800;
  r.effectiveSeconds = 1800;
  r.startedAt = start;
  r.endedAt = start + 1'800'000;
  r.endReason = "completed";
  r.activeIntervals = {{r.startedAt, r.endedAt}};
  return r;
}

// Zero points stand for a session stopped by the daily cap. settlementId is built first because id
// is moved into sessionId afterwards.
SessionSettlement settled(std::string id, std::uint64_t settled_at, std::uint64_t delta) {
  SessionSettlement s;
  s.settlementId = "set-" + id;
  s.profileId = "profile";
  s.petId = "default";
  s.sessionId = std::move(id);
  s.actualDelta = delta;
  s.basePoints = delta;
  s.settledAt = settled_at;
  s.resultReason = delta > 0 ? "awarded" : "daily_cap";
  return s;
}

// Holds the archive a test edits, and the folder, clock and command table that the calls go
// through.
class AffinityQueryTest : public ::testing::Test {
 protected:
  AffinityQueryTest() {
    archive.profileId = "profile";
    archive.revision = 4;
    EXPECT_TRUE(ledger.commands.add_all(commands(ledger.store, ledger.clock)));
    // Noon on 2024-05-02, the day that the ledger rows and generated entries are built around.
    ledger.clock.set(at(2024, 5, 2, 12));
  }
  // Writes the archive on each call, so edits made since the last call count. A failure is
  // recorded and gives a null Json instead of reading a missing value.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    ledger.write(archive);
    auto r = ledger.call(name, args);
    EXPECT_TRUE(r) << name << " " << args.dump() << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // The counterpart of ok(): the call must fail, and its error text is returned for comparison.
  std::string err(std::string_view name, const Json& args) {
    ledger.write(archive);
    auto r = ledger.call(name, args);
    EXPECT_FALSE(r) << name << " " << args.dump() << " answered " << (r ? r->dump() : "");
    return r ? "" : r.error();
  }
  // `n` settled sessions, one an hour back from 2024-05-02 11:00, each worth 1 point.
  void add_entries(int n) {
    // Entry e0 is the newest: it starts at 10:00 and settles at 11:00. Each later index lies one
    // hour further back, so the index equals the position in the sorted list.
    for (int i = 0; i < n; ++i) {
      std::string id = "e" + std::to_string(i);
      archive.history.push_back(record(id, at(2024, 5, 2, 11) - (i + 1) * 3'600'000ull));
      archive.settlements.push_back(settled(id, at(2024, 5, 2, 11) - i * 3'600'000ull, 1));
    }
  }
  static std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["settlement"]["sessionId"]);
    return out;
  }

  // Declared first so that the zone is set before the other members and the constructor body use
  // local time, and restored after they are gone.
  query_testing::ScopedZone zone{"Asia/Shanghai"};
  query_testing::LedgerFolder ledger;
  Archive archive;
};

TEST_F(AffinityQueryTest, OverviewReportsTheLevelOfTheTotal) {
  struct Case {
    std::uint64_t total;
    int level;
    std::uint64_t lower;
    Json upper;
  };
  // Totals on both sides of the thresholds: 5 is still level 1 and 6 is already level 2. From 100
  // on there is no next level, so the upper bound is null.
  const Case cases[] = {{0, 1, 0, 6}, {5, 1, 0, 6}, {6, 2, 6, 20}, {19, 2, 6, 20}, {99, 5, 60, 100},
                        {100, 6, 100, nullptr}, {100000, 6, 100, nullptr}};
  for (const auto& c : cases) {
    archive.growth.totalAffinity = c.total;
    Json o = ok("affinity_overview");
    // Compares the whole object, so an extra or missing key fails too.
    EXPECT_EQ(o, (Json{{"rule", companionship::to_json(AffinityRule{})},
                       {"totalAffinity", c.total},
                       {"todayAwarded", 0},
                       {"revision", 4},
                       {"currentLevel", c.level},
                       {"levelLower", c.lower},
                       {"levelUpper", c.upper}}))
        << c.total;
  }
}

TEST_F(AffinityQueryTest, OverviewShowsTheStoredRuleAndItsOwnLevels) {
  archive.affinityRule.version = 3;
  archive.affinityRule.dailyCap = 10;
  // A total of 10 exactly meets level 2, with 50 as the next bound. The lookup must cope with the
  // order, while the rule is returned in the order stored.
  archive.affinityRule.levels = {{3, 50}, {1, 0}, {2, 10}};  // unsorted, as stored
  archive.growth.totalAffinity = 10;
  Json o = ok("affinity_overview");
  EXPECT_EQ(o["rule"], companionship::to_json(archive.affinityRule));
  EXPECT_EQ(o["rule"]["levels"][0], (Json{{"level", 3}, {"requiredTotal", 50}}));
  EXPECT_EQ(o["currentLevel"], 2);
  EXPECT_EQ(o["levelLower"], 10u);
  EXPECT_EQ(o["levelUpper"], 50u);
}

TEST_F(AffinityQueryTest, TodayAwardedSumsTodaysLedger) {
  // Only the first two rows have both the right profile and day: 7 for the default pet, 7 + 5 = 12
  // for every pet.
  archive.dailyLedger = {
      DailyLedger{"profile", "default", "2024-05-02", 7},
      DailyLedger{"profile", "lumo02", "2024-05-02", 5},  // another pet
      DailyLedger{"someone-else", "default", "2024-05-02", 11},
      DailyLedger{"profile", "default", "2024-05-01", 13},
  };
  EXPECT_EQ(ok("affinity_overview")["todayAwarded"], 7u);
  EXPECT_EQ(ok("affinity_page_data")["overview"]["todayAwarded"], 12u);  // every pet of the profile
  // Today is the local day: 2024-05-02 00:30 in Shanghai is still May 1 in UTC.
  ledger.clock.set(local_instant(2024, 5, 2, 0, 30, 0));
  // Taking the UTC day would pick the May 1 row and answer 13.
  EXPECT_EQ(ok("affinity_overview")["todayAwarded"], 7u);
}

TEST_F(AffinityQueryTest, PageDataListsSettlementsThatAddedPointsNewestFirst) {
  // Session "a" has two records with different activities, which shows which one the join picks.
  archive.history = {record("a", at(2024, 5, 1, 8)), record("b", at(2024, 5, 1, 9), "game"),
                     record("c", at(2024, 5, 1, 10)), record("a", at(2024, 5, 3, 8), "sleep")};
  // The two settlements to be left out have the latest time, 900, so they would head the list if
  // they slipped through.
  archive.settlements = {settled("a", 300, 2), settled("b", 500, 1), settled("c", 500, 3),
                         settled("capped", 900, 0), settled("no-record", 900, 4)};
  // With a record present, only its zero points can keep "capped" off the list.
  archive.history.push_back(record("capped", at(2024, 5, 1, 11)));
  archive.growth.totalAffinity = 6;
  Json p = ok("affinity_page_data");
  EXPECT_EQ(p["overview"]["currentLevel"], 2);
  EXPECT_EQ(ids(p["entries"]), (std::vector<std::string>{"b", "c", "a"}));  // equal instants keep their order
  EXPECT_EQ(p["entries"][2], (Json{{"settlement", companionship::to_json(archive.settlements[0])},
                                   {"activityId", "work"},  // the first record of "a"
                                   {"startedAt", at(2024, 5, 1, 8)},
                                   {"endedAt", at(2024, 5, 1, 8) + 1'800'000}}));
}

TEST_F(AffinityQueryTest, EntriesClampTheLimitAndPageByOffset) {
  add_entries(60);
  struct Case {
    Json args;
    std::size_t count;
    std::string first;
    Json next;
  };
  // Run against 60 entries. Offset 55 with limit 5 ends exactly at the last entry and has no next
  // cursor, while limit 4 leaves one entry and answers 59. The largest 64-bit cursor checks that
  // offset plus limit does not wrap back to the start.
  const Case cases[] = {
      {Json::object(), 10, "e0", "10"},
      {{{"limit", 0}}, 1, "e0", "1"},
      {{{"limit", 3}}, 3, "e0", "3"},
      {{{"limit", 500}}, 50, "e0", "50"},
      {{{"limit", 50}, {"cursor", "50"}}, 10, "e50", nullptr},
      {{{"limit", 5}, {"cursor", "+55"}}, 5, "e55", nullptr},
      {{{"limit", 4}, {"cursor", "55"}}, 4, "e55", "59"},
      {{{"cursor", "0"}}, 10, "e0", "10"},
      {{{"cursor", "60"}}, 0, "", nullptr},
      {{{"cursor", "18446744073709551615"}}, 0, "", nullptr},
  };
  for (const auto& c : cases) {
    Json r = ok("affinity_entries", c.args);
    ASSERT_EQ(r["entries"].size(), c.count) << c.args.dump();
    // An empty page has no first entry to look at.
    if (c.count > 0) {
      EXPECT_EQ(r["entries"][0]["settlement"]["sessionId"], c.first) << c.args.dump();
    }
    EXPECT_EQ(r["nextCursor"], c.next) << c.args.dump();
    EXPECT_EQ(r["hasMore"], !c.next.is_null()) << c.args.dump();
    EXPECT_EQ(r["revision"], 4u);
  }
}

TEST_F(AffinityQueryTest, EntriesRefuseCursorsThatAreNotPlainDecimals) {
  add_entries(2);
  // Includes 2^64, one above the largest cursor the paging test accepts, and forms such as "1.5"
  // and " 1" that a lenient parser would read as offset 1.
  for (const char* cursor : {"-1", "", "+", "++1", "1.5", " 1", "1 ", "0x1", "18446744073709551616", "[1,\"a\"]"}) {
    EXPECT_EQ(err("affinity_entries", {{"cursor", cursor}}), kInvalidEntriesCursorText) << cursor;
  }
}

TEST_F(AffinityQueryTest, SettlementAnswersTheFirstForTheSessionOrNull) {
  // No history is added: this command needs no session record, and it answers for "b" although
  // that settlement added nothing.
  archive.settlements = {settled("a", 100, 1), settled("b", 200, 0), settled("a", 300, 5)};
  EXPECT_EQ(ok("affinity_settlement", {{"sessionId", "a"}}), companionship::to_json(archive.settlements[0]));
  EXPECT_EQ(ok("affinity_settlement", {{"sessionId", "b"}})["actualDelta"], 0u);
  EXPECT_EQ(ok("affinity_settlement", {{"sessionId", "zzz"}}), nullptr);
}

TEST_F(AffinityQueryTest, LoadErrorsPassThrough) {
  // Both copies have to be unusable. The main one is cut-off JSON, the backup is valid JSON but an
  // array instead of an object.
  ledger.write_raw("state.json", "{");
  ledger.write_raw("state.backup.json", "[]");
  for (const char* name : {"affinity_overview", "affinity_page_data", "affinity_entries"}) {
    // Calls the command directly, because ok() and err() would first write a good archive over the
    // broken files.
    auto r = ledger.call(name);
    ASSERT_FALSE(r) << name;
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // details after it open.
    EXPECT_EQ(r.error().rfind("陪伴存档损坏；正式文件：", 0), 0u) << name;
  }
  // These commands are called with arguments, so that the error comes from loading the archive and
  // not from a missing argument.
  for (auto [name, args] : {std::pair{"affinity_settlement", Json{{"sessionId", "a"}}},
                            std::pair{"affinity_history", Json{{"request", Json::object()}}}}) {
    auto r = ledger.call(name, args);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().rfind("陪伴存档损坏", 0), 0u) << name;
  }
}

}  // namespace
}  // namespace lumo::affinity
