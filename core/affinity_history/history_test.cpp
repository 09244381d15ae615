/*
 * Exercises affinity_history through the registered commands. The helpers write the fixture's
 * archive to the ledger and then call the command, so decoding, reading and answering are tested
 * together. Sessions are finished by the real settlement code, or built by hand where a test needs
 * a special combination of fields. The fixed time zone keeps the grouping by local day the same on
 * every machine.
 */
#include "core/affinity_history/history.h"

#include <gtest/gtest.h>

#include "core/affinity/commands.h"
#include "core/companion_query/commands.h"
#include "core/companion_query/test_support.h"
#include "core/companionship/settlement.h"
#include "core/platform/local_time.h"

namespace lumo::affinity_history {
namespace {

using companion_query::kDateFormatText;
using companionship::Archive;
using companionship::Record;
using companionship::SessionSettlement;

constexpr std::uint64_t kMinute = 60 * 1000;

// Resolved in the local zone, which the fixture sets, so the dates in the tests are Shanghai
// dates.
std::uint64_t at(int y, int mo, int d, int h, int mi = 0) { return local_instant(y, mo, d, h, mi, 0); }

// A completed session with a single active interval, so target, effective and elapsed time agree.
// The instants are in milliseconds and the durations in seconds: 30 minutes become 1800.
Record counted(std::string id, std::uint64_t start, std::uint64_t end, std::string pet = "default") {
  Record r;
  r.sessionId = std::move(id);
  r.activityId = "work";
  r.petId = std::move(pet);
  r.targetSeconds = (end - start) / 1000;
  r.effectiveSeconds = (end - start) / 1000;
  r.startedAt = start;
  r.endedAt = end;
  r.endReason = "completed";
  r.activeIntervals = {{start, end}};
  return r;
}

// The archive is edited in memory, and the commands see a change only after ledger.write. The
// history helpers do that themselves; a test that uses ledger.call directly must do it first.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    archive.profileId = "profile";
    // The tests expect this 7 back even after finish has added settlements, and a request with any
    // other revision is stale.
    archive.revision = 7;
    EXPECT_TRUE(ledger.commands.add_all(affinity::commands(ledger.store, ledger.clock)));
    // Needed by the test that compares the history with companion_days.
    EXPECT_TRUE(ledger.commands.add_all(companion_query::commands(ledger.store, ledger.clock)));
  }

  // Finalises `record` the way the ledger does: settled at `settled_at` by the real
  // settlement, applied to the archive.
  SessionSettlement finish(const Record& record, std::uint64_t settled_at) {
    // The record has to be in the archive as well as its settlement, since history drops a
    // settlement that has no record.
    archive.history.push_back(record);
    auto s = companionship::settle(archive, record, settled_at);
    if (!s) {
      ADD_FAILURE() << s.error();
      return {};
    }
    EXPECT_TRUE(companionship::apply_settlement(archive, *s));
    // Returned as a copy, so it stays valid when later sessions make the vector grow.
    return archive.settlements.back();
  }
  // A session of `minutes` ending at `end`, settled then.
  SessionSettlement finish(std::string id, std::uint64_t end, std::uint64_t minutes) {
    return finish(counted(std::move(id), end - minutes * kMinute, end), end);
  }

  // Writes the archive on every call, so a test can change it between two requests.
  Json history(const Json& request) {
    ledger.write(archive);
    auto r = ledger.call("affinity_history", {{"request", request}});
    EXPECT_TRUE(r) << request.dump() << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // For requests that must be refused: an answer is recorded as a failure, and the error text is
  // returned for comparison.
  std::string history_error(const Json& request) {
    ledger.write(archive);
    auto r = ledger.call("affinity_history", {{"request", request}});
    EXPECT_FALSE(r) << request.dump() << " answered " << (r ? r->dump() : "");
    return r ? "" : r.error();
  }
  static std::vector<std::string> dates(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& d : answer["days"]) out.push_back(d["date"]);
    return out;
  }
  static std::vector<std::string> sessions(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& e : answer["entries"]) out.push_back(e["settlement"]["sessionId"]);
    return out;
  }

  // Declared first, so the zone is set before the other members and the constructor body run, and
  // is destroyed last.
  query_testing::ScopedZone zone{"Asia/Shanghai"};
  query_testing::LedgerFolder ledger;
  Archive archive;
};

TEST_F(HistoryTest, DayListPagesSevenDaysNewestFirst) {
  // One session on each of eight days, one day more than a page holds.
  for (int d = 1; d <= 8; ++d) (void)finish("d" + std::to_string(d), at(2024, 5, d, 20), 30);
  (void)finish("d8-second", at(2024, 5, 8, 21), 60);

  Json first = history(Json::object());
  EXPECT_EQ(dates(first), (std::vector<std::string>{"2024-05-08", "2024-05-07", "2024-05-06", "2024-05-05",
                                                     "2024-05-04", "2024-05-03", "2024-05-02"}));
  // 30 minutes earn 6 points and 60 minutes earn 12, one for each five minutes, which makes 18.
  EXPECT_EQ(first["days"][0], (Json{{"date", "2024-05-08"}, {"count", 2}, {"points", 18}}));
  EXPECT_EQ(first["nextCursor"], "2024-05-02");
  // All nine sessions, including the one on 1 May that this page doesn't show.
  EXPECT_EQ(first["totalCount"], 9u);
  EXPECT_EQ(first["entries"], Json::array());
  EXPECT_EQ(first["revision"], 7u);
  EXPECT_EQ(first["stale"], false);

  // The cursor is the last day listed, so only the day before it is left.
  Json second = history({{"cursor", first["nextCursor"]}, {"revision", 7}});
  EXPECT_EQ(dates(second), std::vector<std::string>{"2024-05-01"});
  EXPECT_EQ(second["nextCursor"], nullptr);

  // The date bounds select settled days and set the count.
  Json bounded = history({{"from", "2024-05-03"}, {"to", "2024-05-04"}});
  EXPECT_EQ(dates(bounded), (std::vector<std::string>{"2024-05-04", "2024-05-03"}));
  EXPECT_EQ(bounded["totalCount"], 2u);
  EXPECT_EQ(bounded["nextCursor"], nullptr);
}

TEST_F(HistoryTest, AfterMidnightSettlementIsListedUnderTheDayItWasSettled) {
  // Ends ten minutes before midnight and is settled ten minutes after it, so the reward day and
  // the settled day differ.
  const Record evening = counted("evening", at(2024, 5, 1, 22), at(2024, 5, 1, 23, 50));
  const SessionSettlement s = finish(evening, at(2024, 5, 2, 0, 10));
  ASSERT_EQ(s.dayAllocations.size(), 1u);
  EXPECT_EQ(s.dayAllocations[0].rewardDay, "2024-05-01");

  EXPECT_EQ(dates(history(Json::object())), std::vector<std::string>{"2024-05-02"});
  Json day = history({{"day", "2024-05-02"}});
  ASSERT_EQ(day["entries"].size(), 1u);
  EXPECT_EQ(day["entries"][0], (Json{{"settlement", companionship::to_json(s)},
                                     {"activityId", "work"},
                                     {"startedAt", evening.startedAt},
                                     {"endedAt", evening.endedAt}}));
  EXPECT_EQ(day["days"], Json::array());
  // The reward day must not show the session, whether it is picked as the day or given as the
  // bounds.
  EXPECT_EQ(history({{"day", "2024-05-01"}})["entries"], Json::array());
  EXPECT_EQ(history({{"from", "2024-05-01"}, {"to", "2024-05-01"}})["totalCount"], 0u);
}

TEST_F(HistoryTest, OnlySettlementsThatAddedPointsToThisProfileAppear) {
  // Two 3-hour sessions on one day: the second is entirely capped.
  const SessionSettlement full = finish("full", at(2024, 5, 2, 12), 180);
  // 180 minutes at one point for each five give 36, which uses up the day's allowance, so the next
  // session adds nothing.
  EXPECT_EQ(full.actualDelta, 36u);
  const SessionSettlement capped = finish("capped", at(2024, 5, 2, 16), 180);
  EXPECT_EQ(capped.resultReason, "daily_cap");
  // Too short to earn a point.
  EXPECT_EQ(finish("short", at(2024, 5, 2, 17), 4).resultReason, "insufficient_duration");
  // Points, but not joined to a record of the same pet, or of another profile.
  SessionSettlement other_pet = full;
  // Copied from a settlement that counts, so the pet is still "default" while the record added
  // next has "lumo02". Only that mismatch keeps it out.
  other_pet.sessionId = "other-pet";
  archive.history.push_back(counted("other-pet", at(2024, 5, 2, 8), at(2024, 5, 2, 9), "lumo02"));
  archive.settlements.push_back(other_pet);
  SessionSettlement other_profile = full;
  other_profile.sessionId = "other-profile";
  other_profile.profileId = "someone-else";
  // This record matches in id and pet, so the settlement is left out by its profile alone.
  archive.history.push_back(counted("other-profile", at(2024, 5, 2, 8), at(2024, 5, 2, 9)));
  archive.settlements.push_back(other_profile);
  SessionSettlement orphan = full;
  orphan.sessionId = "no-record";
  archive.settlements.push_back(orphan);
  // The same session settled twice counts once.
  archive.settlements.push_back(full);

  Json day = history({{"day", "2024-05-02"}});
  EXPECT_EQ(sessions(day), std::vector<std::string>{"full"});
  EXPECT_EQ(day["totalCount"], 1u);
  EXPECT_EQ(history(Json::object())["days"], (Json{{{"date", "2024-05-02"}, {"count", 1}, {"points", 36}}}));

  // The companion statistics still count the capped session.
  ledger.write(archive);
  auto days = ledger.call("companion_days");
  ASSERT_TRUE(days) << days.error();
  // The five records are full, capped, short, other-pet and other-profile. The settlement without
  // a record adds no session.
  EXPECT_EQ((*days)["days"][0]["count"], 5u);
}

TEST_F(HistoryTest, DayEntriesPageTenWithJsonCursors) {
  const std::uint64_t t = at(2024, 5, 2, 15);
  for (int i = 0; i < 8; ++i) {
    Record r = counted("s" + std::to_string(i), t - 10 * kMinute, t);
    // Added by hand instead of through finish, which gives direct control over the points and the
    // settling instant.
    archive.history.push_back(r);
    SessionSettlement s;
    s.profileId = "profile";
    s.petId = "default";
    s.sessionId = r.sessionId;
    s.actualDelta = 2;
    // s0 to s3 share 15:00, and s4 to s7 follow backwards from 14:55 to 14:52, a minute apart.
    s.settledAt = i < 4 ? t : t - (i + 1) * kMinute;  // four settled at the same instant
    archive.settlements.push_back(s);
  }
  // Settled at 15:01, 15:02 and 15:03, so these come first, with late2 at the top.
  for (int i = 0; i < 3; ++i) (void)finish("late" + std::to_string(i), t + (i + 1) * kMinute, 10);

  Json first = history({{"day", "2024-05-02"}});
  EXPECT_EQ(sessions(first), (std::vector<std::string>{"late2", "late1", "late0", "s3", "s2", "s1", "s0", "s4",
                                                        "s5", "s6"}));
  // s6 is the tenth entry, settled seven minutes before 15:00. The cursor holds its position, and
  // s7 is left for the next page.
  EXPECT_EQ(first["nextCursor"], "[" + std::to_string(t - 7 * kMinute) + ",\"s6\"]");
  // Eight built by hand and three finished; the total isn't cut to the page.
  EXPECT_EQ(first["totalCount"], 11u);
  Json rest = history({{"day", "2024-05-02"}, {"cursor", first["nextCursor"]}});
  EXPECT_EQ(sessions(rest), std::vector<std::string>{"s7"});
  EXPECT_EQ(rest["nextCursor"], nullptr);

  // Ties at one instant continue by sessionId descending; spaces in the text are fine.
  const std::string tie = "[ " + std::to_string(t) + " , \"s2\" ]";
  // The later instants and s3 come before the cursor's position, so they are skipped together with
  // s2 itself.
  EXPECT_EQ(sessions(history({{"day", "2024-05-02"}, {"cursor", tie}})),
            (std::vector<std::string>{"s1", "s0", "s4", "s5", "s6", "s7"}));
}

TEST_F(HistoryTest, RevisionOtherThanTheArchivesAnswersStale) {
  (void)finish("a", at(2024, 5, 2, 12), 60);
  // The revision in a stale answer is the archive's own 7, not the one asked for, which is what a
  // page needs to start again.
  const Json stale{{"days", Json::array()}, {"entries", Json::array()}, {"totalCount", 0},
                   {"nextCursor", nullptr},  {"revision", 7},           {"stale", true}};
  // An older revision such as 6 and a newer one such as 8 are both stale, because the test is for
  // inequality.
  EXPECT_EQ(history({{"revision", 6}}), stale);
  // Staleness is decided before the cursor is read.
  EXPECT_EQ(history({{"revision", 8}, {"day", "2024-05-02"}, {"cursor", "garbage"}}), stale);
  EXPECT_EQ(history({{"revision", 7}})["stale"], false);
}

TEST_F(HistoryTest, MalformedRequestsAreRefusedWithTheirTexts) {
  (void)finish("a", at(2024, 5, 2, 12), 60);
  struct Case {
    Json request;
    std::string_view text;
  };
  // The mode decides how a cursor is read. Without a day it must be a date, so a well-formed entry
  // cursor gets the date text; with a day, a date gets the entry cursor text. In the order case
  // both dates are valid and only their sequence is wrong. 18446744073709551616 is one more than
  // an unsigned 64-bit integer holds, so it isn't read as one.
  const Case cases[] = {
      {{{"from", "2024-02-30"}}, kDateFormatText},
      {{{"to", "2024/05/01"}}, kDateFormatText},
      {{{"day", ""}}, kDateFormatText},
      {{{"from", "2024-05-03"}, {"to", "2024-05-02"}}, kDateOrderText},
      {{{"cursor", "[1,\"a\"]"}}, kDateFormatText},
      {{{"day", "2024-05-02"}, {"cursor", "2024-05-02"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[1]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[1,\"a\",2]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[-1,\"a\"]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[1.5,\"a\"]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[\"1\",\"a\"]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[1,2]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[18446744073709551616,\"a\"]"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "[1,\"a\"] x"}}, kInvalidEntryCursorText},
      {{{"day", "2024-05-02"}, {"cursor", "{\"0\":1}"}}, kInvalidEntryCursorText},
  };
  for (const auto& c : cases) EXPECT_EQ(history_error(c.request), c.text) << c.request.dump();

  // Wrong types are refused while the request is decoded, before any date is parsed, so the
  // message names the key and quotes the value found.
  EXPECT_EQ(history_error({{"from", 20240501}}),
            "invalid args `request` for command `affinity_history`: `from` expected a string, found 20240501");
  // A negative number is an integer, but not of the unsigned kind that a revision needs.
  EXPECT_EQ(history_error({{"revision", -1}}),
            "invalid args `request` for command `affinity_history`: `revision` expected an unsigned integer, found -1");
  // Null keys are absent keys.
  EXPECT_EQ(history({{"day", nullptr}, {"cursor", nullptr}, {"revision", nullptr}})["totalCount"], 1u);
}

}  // namespace
}  // namespace lumo::affinity_history
