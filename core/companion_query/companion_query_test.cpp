/*
 * Checks the companion commands end to end: a test writes an archive through the ledger, sets its
 * clock, calls a command by name and compares the JSON or the error text. The builders at the top
 * make finished records with and without intervals, and the fixture fixes the time zone so that
 * midnight falls at a known instant. The tables cover time across midnight, the running session,
 * paging and stale cursors, and refused arguments.
 */
#include "core/companion_query/companion_query.h"

#include <gtest/gtest.h>

#include "core/companion_query/commands.h"
#include "core/companion_query/test_support.h"
#include "core/platform/local_time.h"

namespace lumo::companion_query {
namespace {

using companionship::ActiveInterval;
using companionship::Archive;
using companionship::Record;
using companionship::Session;

// In milliseconds, like the instants it is added to.
constexpr std::uint64_t kHour = 3600 * 1000;

// A wall-clock time as an instant in the current local zone. Call it only while the fixture's zone
// is in force, which is why the case tables are built inside the test bodies.
std::uint64_t at(int y, int mo, int d, int h, int mi = 0) { return local_instant(y, mo, d, h, mi, 0); }

// A finished session counted in one interval from `start` to `end`.
Record counted(std::string id, std::uint64_t start, std::uint64_t end, std::string activity = "work") {
  Record r;
  r.sessionId = std::move(id);
  r.activityId = std::move(activity);
  r.petId = "default";
  // Instants are milliseconds and these fields are seconds: 23:00 to 01:00 gives 7200.
  r.targetSeconds = (end - start) / 1000;
  r.effectiveSeconds = (end - start) / 1000;
  r.startedAt = start;
  r.endedAt = end;
  r.endReason = "completed";
  r.activeIntervals = {{start, end}};
  return r;
}

// A record from before intervals were kept: its time cannot be placed on days.
Record legacy(std::string id, std::uint64_t start, std::uint64_t end, std::uint64_t seconds) {
  // The seconds are passed separately from the start and end, so a case can have a span of two
  // hours and yet no counted time.
  Record r = counted(std::move(id), start, end);
  r.effectiveSeconds = seconds;
  r.activeIntervals.clear();
  return r;
}

// Several tests rely on the default revision 3: the overview tests expect it back, and the refusal
// table writes it into its cursors.
Archive archive_of(std::vector<Record> history, std::uint64_t revision = 3) {
  Archive a;
  a.profileId = "profile";
  a.history = std::move(history);
  a.revision = revision;
  return a;
}

// Gives each test a fresh ledger with the companion rows registered on it. `ok` and `err` both go
// through the command call, so argument decoding is exercised together with the queries.
class CompanionQueryTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the store and clock handed to the rows already exist.
  // They belong to the same ledger that holds the rows.
  CompanionQueryTest() { EXPECT_TRUE(ledger.commands.add_all(commands(ledger.store, ledger.clock))); }

  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After a
  // failure the caller gets a null JSON and the test runs on.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    auto r = ledger.call(name, args);
    EXPECT_TRUE(r) << name << " " << args.dump() << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // The reverse of `ok`: an answer is the failure, and its JSON is printed to show what came back
  // in place of an error.
  std::string err(std::string_view name, const Json& args) {
    auto r = ledger.call(name, args);
    EXPECT_FALSE(r) << name << " " << args.dump() << " answered " << (r ? r->dump() : "");
    return r ? "" : r.error();
  }

  // Declared before the ledger, so the zone is set before the ledger is built and restored after
  // it is gone. A fixed zone keeps the expected days independent of the machine's own setting.
  query_testing::ScopedZone zone{"Asia/Shanghai"};
  query_testing::LedgerFolder ledger;
};

TEST_F(CompanionQueryTest, OverviewPlacesCountedTimeOnLocalDays) {
  struct Case {
    const char* name;
    std::vector<Record> history;
    std::uint64_t now;
    // Expected values: today's and total seconds, the number of finished sessions, and the number
    // whose time could not be placed on a day.
    std::uint64_t today, total, finished, legacy;
  };
  // The first two cases ask about the same two-hour session from either side of midnight, and each
  // day gets its own 3600 seconds. The legacy pair ending at midnight belongs wholly to May 1,
  // because its last millisecond is still on that day. In the duplicate case the first "a" gives
  // one hour and "b" another, so the two hours of the second "a" must not show up in the 7200.
  const Case cases[] = {
      {"23:00-01:00 on the second day", {counted("a", at(2024, 5, 1, 23), at(2024, 5, 2, 1))},
       at(2024, 5, 2, 12), 3600, 7200, 1, 0},
      {"23:00-01:00 on the first day", {counted("a", at(2024, 5, 1, 23), at(2024, 5, 2, 1))},
       at(2024, 5, 1, 23, 59), 3600, 7200, 1, 0},
      {"legacy across midnight", {legacy("a", at(2024, 5, 1, 23, 30), at(2024, 5, 2, 0, 30), 3600)},
       at(2024, 5, 2, 12), 0, 3600, 1, 1},
      {"legacy across midnight, asked the day before",
       {legacy("a", at(2024, 5, 1, 23, 30), at(2024, 5, 2, 0, 30), 3600)}, at(2024, 5, 1, 23, 50), 0, 3600, 1, 1},
      {"legacy ending exactly at midnight", {legacy("a", at(2024, 5, 1, 22), at(2024, 5, 2, 0), 7200)},
       at(2024, 5, 1, 23), 7200, 7200, 1, 0},
      {"legacy ending exactly at midnight, asked the next day",
       {legacy("a", at(2024, 5, 1, 22), at(2024, 5, 2, 0), 7200)}, at(2024, 5, 2, 9), 0, 7200, 1, 0},
      {"legacy without time is not unallocated", {legacy("a", at(2024, 5, 1, 23), at(2024, 5, 2, 1), 0)},
       at(2024, 5, 2, 9), 0, 0, 1, 0},
      {"duplicate sessionId counts once",
       {counted("a", at(2024, 5, 2, 8), at(2024, 5, 2, 9)), counted("a", at(2024, 5, 2, 10), at(2024, 5, 2, 12)),
        counted("b", at(2024, 5, 2, 6), at(2024, 5, 2, 7))},
       at(2024, 5, 2, 12), 7200, 7200, 2, 0},
      {"gaps between intervals are not counted",
       {[] {
          // The record spans three hours but its intervals cover two. Time taken from the start
          // and end would give 10800 for today.
          Record r = counted("a", at(2024, 5, 2, 8), at(2024, 5, 2, 11));
          r.activeIntervals = {{at(2024, 5, 2, 8), at(2024, 5, 2, 9)}, {at(2024, 5, 2, 10), at(2024, 5, 2, 11)}};
          r.effectiveSeconds = 7200;
          return r;
        }()},
       at(2024, 5, 2, 12), 7200, 7200, 1, 0},
  };
  for (const auto& c : cases) {
    // Each case replaces the archive of the one before.
    ledger.write(archive_of(c.history));
    ledger.clock.set(c.now);
    Json o = ok("companion_overview");
    EXPECT_EQ(o["todaySeconds"], c.today) << c.name;
    EXPECT_EQ(o["totalSeconds"], c.total) << c.name;
    EXPECT_EQ(o["finishedCount"], c.finished) << c.name;
    EXPECT_EQ(o["legacyUnallocatedCount"], c.legacy) << c.name;
    EXPECT_EQ(o["current"], nullptr) << c.name;
    EXPECT_EQ(o["revision"], 3u) << c.name;
    EXPECT_EQ(o["observedAt"], c.now) << c.name;
  }
}

TEST_F(CompanionQueryTest, OverviewCountsTheCurrentSessionUpToNow) {
  struct Case {
    const char* name;
    bool paused;
    std::uint64_t target_seconds, active_ms;
    std::uint64_t start, checkpoint;
    std::vector<ActiveInterval> intervals;
    std::uint64_t now;
    // The expected effective and remaining seconds of the running session, its share of today, and
    // the unplaced count.
    std::uint64_t effective, remaining, today, legacy;
  };
  const std::uint64_t ten = at(2024, 5, 2, 10), ten_to_twelve = at(2024, 5, 2, 11, 50);
  // Ten minutes, to match the 600'000 ms of active time in the cases that use it.
  const std::vector<ActiveInterval> last_ten_minutes{{at(2024, 5, 2, 11, 40), ten_to_twelve}};
  // In the first case 600 s were counted by 11:50 and ten more minutes ran until 12:00, giving
  // 1200 done and 2400 left of 3600. Past the target, only 100 s of those ten minutes count.
  // Across midnight, the 1800 s before 00:00 belong to May 2, so today gets just the 1200 s since
  // the checkpoint, while the session as a whole stands at 3000.
  const Case cases[] = {
      {"running: ten more minutes since the checkpoint", false, 3600, 600'000, ten, ten_to_twelve, last_ten_minutes,
       at(2024, 5, 2, 12), 1200, 2400, 1200, 0},
      {"paused: nothing since the checkpoint", true, 3600, 600'000, ten, ten_to_twelve, last_ten_minutes,
       at(2024, 5, 2, 12), 600, 3000, 600, 0},
      {"running past the target stops at the target", false, 3600, 3'500'000, ten, ten_to_twelve,
       {{ten_to_twelve - 3'500'000, ten_to_twelve}}, at(2024, 5, 2, 12), 3600, 0, 3600, 0},
      {"clock behind the checkpoint adds nothing", false, 3600, 600'000, ten, ten_to_twelve, last_ten_minutes,
       at(2024, 5, 2, 11), 600, 3000, 600, 0},
      {"running across midnight: only today's part", false, 7200, 1'800'000, at(2024, 5, 2, 23, 30),
       at(2024, 5, 3, 0), {{at(2024, 5, 2, 23, 30), at(2024, 5, 3, 0)}}, at(2024, 5, 3, 0, 20), 3000, 4200, 1200, 0},
      {"no intervals, same day", true, 3600, 600'000, ten, ten_to_twelve, {}, at(2024, 5, 2, 12), 600, 3000, 600, 0},
      {"no intervals, started the day before", true, 3600, 600'000, at(2024, 5, 1, 23), ten_to_twelve, {},
       at(2024, 5, 2, 12), 600, 3000, 0, 1},
  };
  for (const auto& c : cases) {
    // One finished hour sits beside the running session, so a mix-up between the two shows in the
    // totals.
    Archive a = archive_of({counted("old", at(2024, 5, 2, 6), at(2024, 5, 2, 7))});
    Session s;
    s.sessionId = "cur";
    s.activityId = "movie";
    s.petId = "default";
    s.targetSeconds = c.target_seconds;
    s.startedAt = c.start;
    s.activeMs = c.active_ms;
    s.checkpointAt = c.checkpoint;
    s.paused = c.paused;
    if (c.paused) s.pausedAt = c.checkpoint;
    s.activeIntervals = c.intervals;
    a.current = s;
    ledger.write(a);
    ledger.clock.set(c.now);
    Json o = ok("companion_overview");
    // Compares the whole object, so a missing or an additional field fails as well.
    EXPECT_EQ(o["current"],
              (Json{{"sessionId", "cur"}, {"activityId", "movie"}, {"targetSeconds", c.target_seconds},
                    {"effectiveSeconds", c.effective}, {"remainingSeconds", c.remaining}, {"paused", c.paused},
                    {"checkpointAt", c.checkpoint}, {"activeMs", c.active_ms}}))
        << c.name;
    // The finished session of 06:00-07:00 on May 2 adds its hour when today is May 2.
    const std::uint64_t finished_today = local_day(c.now) == "2024-05-02" ? 3600 : 0;
    EXPECT_EQ(o["todaySeconds"], finished_today + c.today) << c.name;
    // The total takes the running session's full effective time, including any part that fell on
    // an earlier day.
    EXPECT_EQ(o["totalSeconds"], 3600 + c.effective) << c.name;
    EXPECT_EQ(o["finishedCount"], 1u) << c.name;
    EXPECT_EQ(o["legacyUnallocatedCount"], c.legacy) << c.name;
  }
}

TEST_F(CompanionQueryTest, DaysGroupWholeSessionsByTheirStartDay) {
  ledger.write(archive_of({
      counted("late", at(2024, 5, 1, 23), at(2024, 5, 2, 1)),
      counted("morning", at(2024, 5, 2, 8), at(2024, 5, 2, 9), "game"),
      counted("late", at(2024, 5, 2, 10), at(2024, 5, 2, 11)),  // a duplicate: ignored
      counted("noon", at(2024, 5, 2, 12), at(2024, 5, 2, 12, 30), "sleep"),
  }));
  // "late" ran past midnight, yet all its 7200 s stay on May 1. May 2 holds "morning" with 3600
  // and "noon" with 1800, hence 5400. `totalCount` is 3 because it counts sessions, not days.
  EXPECT_EQ(ok("companion_days"),
            (Json{{"days",
                   {{{"date", "2024-05-02"}, {"count", 2}, {"effectiveSeconds", 5400}},
                    {{"date", "2024-05-01"}, {"count", 1}, {"effectiveSeconds", 7200}}}},
                  {"totalCount", 3},
                  {"nextCursor", nullptr},
                  {"hasMore", false},
                  {"revision", 3},
                  {"stale", false}}));

  struct Case {
    Json args;
    std::vector<std::string> dates;
    // The number of sessions that pass the filter, not the number of dates.
    std::uint64_t total;
  };
  // Filtering by "work" finds one session because the second "late" was dropped as a duplicate
  // before the filter ran. "2024-5-3" shows that a date without leading zeros is accepted; it
  // selects nothing because it lies after every record.
  const Case cases[] = {
      {{{"activityId", "game"}}, {"2024-05-02"}, 1},
      {{{"activityId", "work"}}, {"2024-05-01"}, 1},
      {{{"fromDate", "2024-05-02"}}, {"2024-05-02"}, 2},
      {{{"toDate", "2024-05-01"}}, {"2024-05-01"}, 1},
      {{{"fromDate", "2024-05-01"}, {"toDate", "2024-05-01"}}, {"2024-05-01"}, 1},
      {{{"fromDate", "2024-5-3"}}, {}, 0},
      {{{"activityId", "movie"}}, {}, 0},
  };
  for (const auto& c : cases) {
    Json r = ok("companion_days", c.args);
    std::vector<std::string> dates;
    for (const auto& d : r["days"]) dates.push_back(d["date"]);
    EXPECT_EQ(dates, c.dates) << c.args.dump();
    EXPECT_EQ(r["totalCount"], c.total) << c.args.dump();
  }
}

TEST_F(CompanionQueryTest, DaysPageSevenAtATimeAndGoStaleAfterAChange) {
  Archive a;
  a.profileId = "profile";
  a.revision = 12;
  // One session a day from May 1 to May 9, stored oldest first, so the newest-first pages cannot
  // come from stored order.
  for (int d = 1; d <= 9; ++d) a.history.push_back(counted("s" + std::to_string(d), at(2024, 5, d, 9), at(2024, 5, d, 10)));
  ledger.write(a);

  Json first = ok("companion_days");
  ASSERT_EQ(first["days"].size(), 7u);
  EXPECT_EQ(first["days"][0]["date"], "2024-05-09");
  EXPECT_EQ(first["days"][6]["date"], "2024-05-03");
  EXPECT_EQ(first["hasMore"], true);
  // The cursor names the last day shown, May 3, and the next page starts strictly before it.
  EXPECT_EQ(first["nextCursor"], "12|2024-05-03");
  EXPECT_EQ(first["totalCount"], 9u);

  Json second = ok("companion_days", {{"cursor", first["nextCursor"]}});
  ASSERT_EQ(second["days"].size(), 2u);
  EXPECT_EQ(second["days"][0]["date"], "2024-05-02");
  EXPECT_EQ(second["days"][1]["date"], "2024-05-01");
  EXPECT_EQ(second["hasMore"], false);
  EXPECT_EQ(second["nextCursor"], nullptr);
  // A leading plus still reads as revision 12, so this cursor is current and gives the same second
  // page.
  EXPECT_EQ(ok("companion_days", {{"cursor", "+12|2024-05-03"}})["days"], second["days"]);

  // Exactly seven days: no further page.
  ledger.write([&] {
    Archive seven = a;
    // Keeps May 1 to May 7, which fills one page exactly.
    seven.history.resize(7);
    return seven;
  }());
  EXPECT_EQ(ok("companion_days")["nextCursor"], nullptr);

  // A session finalised after the first page was made.
  ledger.write(a);
  // The archive is written back at revision 12 first; committing the longer history is what moves
  // it to 13 and makes the earlier cursor old.
  a.history.push_back(counted("new", at(2024, 5, 9, 20), at(2024, 5, 9, 21)));
  ledger.commit(a);
  // The page is empty, but the total and revision are those of the present archive: ten sessions,
  // revision 13.
  const Json stale{{"days", Json::array()}, {"totalCount", 10}, {"nextCursor", nullptr},
                   {"hasMore", false},      {"revision", 13},   {"stale", true}};
  EXPECT_EQ(ok("companion_days", {{"cursor", first["nextCursor"]}}), stale);
  // A revision that is no number is as stale as an old one, whatever follows it.
  EXPECT_EQ(ok("companion_days", {{"cursor", "x|not a date"}}), stale);
  // Twenty nines do not fit in 64 bits, so the revision cannot be read and the cursor is stale
  // instead of refused.
  EXPECT_EQ(ok("companion_days", {{"cursor", "99999999999999999999|2024-05-03"}}), stale);
}

TEST_F(CompanionQueryTest, SessionsPageTenAtATimeNewestFirst) {
  Archive a = archive_of({}, 5);
  for (int i = 0; i < 11; ++i) {
    // "id0" starts at 08:00 and "id10" at 18:00, so a higher number means a newer session.
    a.history.push_back(counted("id" + std::to_string(i), at(2024, 5, 2, 8 + i), at(2024, 5, 2, 8 + i, 30)));
  }
  a.history.push_back(counted("other-day", at(2024, 5, 3, 8), at(2024, 5, 3, 9)));

  // Ten sessions on the day: one page, no cursor.
  Archive ten = a;
  // Drops "id0", the oldest of the day, which leaves exactly ten. The session on May 3 is still
  // there and must not count towards the page.
  ten.history.erase(ten.history.begin());
  ledger.write(ten);
  Json page = ok("companion_sessions", {{"day", "2024-05-02"}});
  EXPECT_EQ(page["sessions"].size(), 10u);
  EXPECT_EQ(page["hasMore"], false);
  EXPECT_EQ(page["nextCursor"], nullptr);

  // Eleven: the cursor of the tenth yields the eleventh.
  ledger.write(a);
  page = ok("companion_sessions", {{"day", "2024-05-02"}});
  ASSERT_EQ(page["sessions"].size(), 10u);
  EXPECT_EQ(page["sessions"][0]["sessionId"], "id10");
  EXPECT_EQ(page["sessions"][0],
            (Json{{"sessionId", "id10"}, {"activityId", "work"}, {"startedAt", at(2024, 5, 2, 18)},
                  {"endedAt", at(2024, 5, 2, 18, 30)}, {"effectiveSeconds", 1800}, {"endReason", "completed"}}));
  EXPECT_EQ(page["hasMore"], true);
  // The first page runs from "id10" down to "id1", so its cursor carries the 09:00 start of "id1".
  EXPECT_EQ(page["nextCursor"], "5|" + std::to_string(at(2024, 5, 2, 9)) + "|id1");
  Json rest = ok("companion_sessions", {{"day", "2024-05-02"}, {"cursor", page["nextCursor"]}});
  ASSERT_EQ(rest["sessions"].size(), 1u);
  EXPECT_EQ(rest["sessions"][0]["sessionId"], "id0");
  EXPECT_EQ(rest["hasMore"], false);
  EXPECT_EQ(rest["nextCursor"], nullptr);

  // A stale revision answers an empty page, even before the rest is read.
  EXPECT_EQ(ok("companion_sessions", {{"day", "2024-05-02"}, {"cursor", "4|x|id1"}}),
            (Json{{"sessions", Json::array()}, {"nextCursor", nullptr}, {"hasMore", false}, {"revision", 5},
                  {"stale", true}}));
}

TEST_F(CompanionQueryTest, SessionsWithEqualStartsPageBySessionId) {
  const std::uint64_t t = at(2024, 5, 2, 9);
  Archive a = archive_of({}, 1);
  // Stored as c, a, b, so neither the stored order nor its reverse gives the expected a, b, c.
  for (const char* id : {"c", "a", "b"}) a.history.push_back(counted(id, t, t + kHour, "game"));
  // Shares the start time but has another activity, so it must be missing from the filtered pages.
  a.history.push_back(counted("z", t, t + kHour, "work"));
  a.history.push_back(counted("later", t + kHour, t + 2 * kHour, "game"));
  ledger.write(a);
  auto ids = [](const Json& page) {
    std::vector<std::string> out;
    for (const auto& s : page["sessions"]) out.push_back(s["sessionId"]);
    return out;
  };
  EXPECT_EQ(ids(ok("companion_sessions", {{"day", "2024-05-02"}, {"activityId", "game"}})),
            (std::vector<std::string>{"later", "a", "b", "c"}));
  // Points into the middle of the equal starts. A cursor that compared times alone would either
  // repeat "a" or lose "b" and "c".
  const std::string cursor = "1|" + std::to_string(t) + "|a";
  EXPECT_EQ(ids(ok("companion_sessions", {{"day", "2024-05-02"}, {"activityId", "game"}, {"cursor", cursor}})),
            (std::vector<std::string>{"b", "c"}));
  // The filter's date range applies on top of the day.
  EXPECT_EQ(ids(ok("companion_sessions", {{"day", "2024-05-02"}, {"toDate", "2024-05-01"}})),
            std::vector<std::string>{});
}

TEST_F(CompanionQueryTest, ListArgumentsAreRefusedWithTheirTexts) {
  ledger.write(archive_of({counted("a", at(2024, 5, 2, 8), at(2024, 5, 2, 9))}));
  struct Case {
    const char* command;
    Json args;
    std::string_view text;
  };
  // The cursors here carry revision 3, the archive's own; with another number the answer would be
  // a stale page, and the checks on the position would not be reached. "3|1" and "3|1|a|b" fail on
  // the number of parts, "3|-1|a" and "3||a" on the start time. In the day list "3|" has its bar,
  // so it is the missing date that is refused.
  const Case cases[] = {
      {"companion_days", {{"activityId", "idle"}}, kInvalidActivityText},
      {"companion_days", {{"activityId", "Work"}}, kInvalidActivityText},
      {"companion_days", {{"fromDate", "2024-02-30"}}, kDateFormatText},
      {"companion_days", {{"toDate", "20240501"}}, kDateFormatText},
      {"companion_days", {{"fromDate", "2024-05-02"}, {"toDate", "2024-05-01"}}, kDateOrderText},
      {"companion_days", {{"cursor", "3"}}, kInvalidDayCursorText},
      {"companion_days", {{"cursor", "3|2024-02-30"}}, kDateFormatText},
      {"companion_days", {{"cursor", "3|"}}, kDateFormatText},
      {"companion_sessions", {{"day", "2024-5-32"}}, kDateFormatText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"activityId", "idle"}}, kInvalidActivityText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"fromDate", "2024-05-03"}, {"toDate", "2024-05-01"}},
       kDateOrderText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"cursor", "3|1"}}, kInvalidSessionCursorText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"cursor", "3|1|a|b"}}, kInvalidSessionCursorText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"cursor", "3|-1|a"}}, kInvalidSessionCursorText},
      {"companion_sessions", {{"day", "2024-05-02"}, {"cursor", "3||a"}}, kInvalidSessionCursorText},
      {"companion_detail", {{"sessionId", "missing"}}, kRecordNotFoundText},
  };
  // The command and its arguments are printed because the table has no case names.
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.text) << c.command << " " << c.args.dump();
}

TEST_F(CompanionQueryTest, DetailAnswersTheFirstRecordWithItsIntervals) {
  Record first = counted("a", at(2024, 5, 2, 8), at(2024, 5, 2, 9));
  // Two intervals with a gap, so the comparison covers a list rather than a single span.
  first.activeIntervals = {{at(2024, 5, 2, 8), at(2024, 5, 2, 8, 20)}, {at(2024, 5, 2, 8, 30), at(2024, 5, 2, 9)}};
  // "b" comes first so that the lookup has to match the id, and the later "a" has other times, so
  // returning it would fail.
  ledger.write(archive_of({counted("b", 1000, 2000), first, counted("a", at(2024, 5, 3, 8), at(2024, 5, 3, 9))}));
  EXPECT_EQ(ok("companion_detail", {{"sessionId", "a"}}), companionship::to_json(first));
}

TEST_F(CompanionQueryTest, LoadErrorsPassThrough) {
  // Both the state file and its backup are replaced, so neither can supply a usable archive.
  ledger.write_raw("state.json", "{}");
  ledger.write_raw("state.backup.json", "{}");
  // The arguments are well formed for every command, which leaves the load as the only source of
  // an error.
  for (auto [name, args] : {std::pair{"companion_overview", Json::object()}, std::pair{"companion_days", Json::object()},
                            std::pair{"companion_sessions", Json{{"day", "2024-05-02"}}},
                            std::pair{"companion_detail", Json{{"sessionId", "a"}}}}) {
    // Finding the text at position 0 tests for a prefix; what follows it in the message is left
    // open.
    EXPECT_EQ(err(name, args).rfind("陪伴存档损坏；正式文件：", 0), 0u) << name;
  }
}

TEST_F(CompanionQueryTest, FreshArchiveAnswersEmptyStatistics) {
  // Nothing is written before the call, so this reads a ledger without an archive of its own: the
  // answer is zeros and revision 0, not an error.
  ledger.clock.set(at(2024, 5, 2, 12));
  Json o = ok("companion_overview");
  EXPECT_EQ(o["totalSeconds"], 0u);
  EXPECT_EQ(o["revision"], 0u);
  EXPECT_EQ(ok("companion_days")["days"], Json::array());
}

}  // namespace
}  // namespace lumo::companion_query
