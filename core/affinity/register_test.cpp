// The nine statistics commands as the pages reach them: through the shell's
// page-message path and dispatcher, next to the real session commands.
#include "core/affinity/register.h"

#include <gtest/gtest.h>

#include "core/affinity/commands.h"
#include "core/app/shell.h"
#include "core/companion_query/commands.h"
#include "core/companion_query/register.h"
#include "core/companion_query/test_support.h"
#include "core/companionship/register.h"
#include "core/host/fake/fake_host.h"
#include "core/platform/local_time.h"

namespace lumo {
namespace {

// A shell on a fake host with one monitor. The tests add their modules first, then call run, and
// only then invoke commands through the host's callbacks.
struct Page {
  Page() {
    host.monitors_ = {Monitor{"M", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
  }
  void run() { EXPECT_TRUE(host.run(Shell::declared_windows(), shell.callbacks()).ok()); }
  // Posts the command as a page message and settles the host so that the answer is there on
  // return. The counter catches a callback that fires twice or not at all; without an answer the
  // caller gets an error result instead of reading an empty optional.
  Result<Json> invoke(const std::string& cmd, const Json& built = Json::object()) {
    std::optional<Result<Json>> out;
    int answers = 0;
    // Dumping and parsing again gives the arguments the number kinds that JSON text has: a C++ int
    // 7 is stored as signed, but parsed back it is unsigned.
    host.callbacks.on_page_message("search", Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", Json::parse(built.dump())}},
                                   [&](Result<Json> r) {
                                     ++answers;
                                     out.emplace(std::move(r));
                                   });
    host.settle();
    EXPECT_EQ(answers, 1) << cmd;
    return out ? std::move(*out) : Result<Json>(Err{"no answer"});
  }
  // For calls that should succeed. A failure is recorded with its error text and gives null, so
  // the test goes on.
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    auto r = invoke(cmd, args);
    EXPECT_TRUE(r) << cmd << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }

  // Declared before shell, which is constructed with a reference to it.
  FakeHost host;
  Shell shell{host};
};

// The session id "none" matches no record: companion_detail is expected to answer with its
// not-found text, while affinity_settlement must still succeed.
const std::pair<const char*, Json> kEveryQuery[] = {
    {"companion_overview", Json::object()},
    {"companion_days", Json::object()},
    {"companion_sessions", Json{{"day", "2024-05-02"}}},
    {"companion_detail", Json{{"sessionId", "none"}}},
    {"affinity_overview", Json::object()},
    {"affinity_page_data", Json::object()},
    {"affinity_entries", Json::object()},
    {"affinity_settlement", Json{{"sessionId", "none"}}},
    {"affinity_history", Json{{"request", Json::object()}}},
};

TEST(QueryRegistration, EveryQueryAnswersThroughTheProcessStore) {
  companionship::testing::TempDir home;
  // Set before default_archive_folder is called, because a folder derived from these variables
  // would otherwise lie in the real home.
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
  Page page;
  auto store = std::make_shared<companionship::Store>(os_file_system(), companionship::default_archive_folder());
  ASSERT_TRUE(page.shell.add_module(companion_query_module(store, system_clock())));
  ASSERT_TRUE(page.shell.add_module(affinity_module(store, system_clock())));
  page.run();
  for (const auto& [cmd, args] : kEveryQuery) {
    auto r = page.invoke(cmd, args);
    if (std::string_view(cmd) == "companion_detail") {
      EXPECT_EQ(r.ok() ? "" : r.error(), "未找到陪伴记录");
    } else {
      EXPECT_TRUE(r) << cmd << ": " << (r ? "" : r.error());
    }
  }
  EXPECT_EQ(page.ok("affinity_overview")["levelUpper"], 6u);
}

TEST(QueryRegistration, CursorsMadeBeforeAFinalizeAnswerStale) {
  query_testing::ScopedZone zone("Asia/Shanghai");
  companionship::testing::TempDir dir;
  FakeClock clock(local_instant(2024, 5, 2, 9, 0, 0));
  Page page;
  auto store = std::make_shared<companionship::Store>(os_file_system(), dir.path() + "/companionship-production");
  ASSERT_TRUE(page.shell.add_module(companionship_module(Emitter(page.host), store, clock)));
  ASSERT_TRUE(page.shell.add_module(companion_query_module(store, clock)));
  ASSERT_TRUE(page.shell.add_module(affinity_module(store, clock)));
  page.run();

  // Runs the clock exactly to the session's target, finalizes, then moves one minute further, so a
  // call takes minutes + 1 on the fake clock.
  auto finish_session = [&](std::uint64_t minutes) {
    Json s = page.ok("companion_start", {{"activityId", "work"}, {"targetSeconds", minutes * 60}});
    clock.advance(minutes * 60'000);
    page.ok("companion_finalize", {{"sessionId", s["sessionId"]}, {"reason", "completed"}});
    clock.advance(60'000);
  };
  page.ok("companion_restore");
  for (int day = 0; day < 8; ++day) {
    finish_session(30);
    // The session used 31 minutes, so this completes 24 hours and the next one starts at 09:00 on
    // the following day. The eight sessions fall on 2 to 9 May, one day more than a page of
    // history holds.
    clock.advance(24ull * 3'600'000 - 31 * 60'000);
  }

  Json days = page.ok("companion_days");
  ASSERT_EQ(days["hasMore"], true);
  Json history = page.ok("affinity_history", {{"request", Json::object()}});
  ASSERT_TRUE(history["nextCursor"].is_string());
  EXPECT_EQ(history["totalCount"], 8u);
  const Json revision = history["revision"];
  // The revision still matches, so the cursor continues: seven of the eight days were on the first
  // page and one is left.
  EXPECT_EQ(page.ok("affinity_history", {{"request", {{"cursor", history["nextCursor"]}, {"revision", revision}}}})["days"].size(),
            1u);
  // Eight sessions of 30 minutes at 6 points each.
  EXPECT_EQ(page.ok("affinity_overview")["totalAffinity"], 48u);

  // This ninth session has to change the archive's revision for the stale answers below.
  finish_session(10);

  // No revision is sent here, so the cursor alone must reveal the change.
  EXPECT_EQ(page.ok("companion_days", {{"cursor", days["nextCursor"]}})["stale"], true);
  Json stale = page.ok("affinity_history", {{"request", {{"cursor", history["nextCursor"]}, {"revision", revision}}}});
  EXPECT_EQ(stale["stale"], true);
  EXPECT_EQ(stale["days"], Json::array());
  EXPECT_EQ(page.ok("companion_overview")["finishedCount"], 9u);
}

}  // namespace
}  // namespace lumo
