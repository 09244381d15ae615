// The wall clock stepped backwards (a manual change, a bad NTP answer, a restored
// virtual machine) while a session runs or is paused: every command keeps working,
// the archive stays valid for a backup after every single one, time while the clock
// is behind the session counts as nothing, and the session can still be ended, a new
// one started, and the archive exported and imported.
#include <gtest/gtest.h>

#include "core/companionship/backup/backup_service.h"
#include "core/companionship/backup/validate.h"
#include "core/companionship/sessions.h"
#include "core/companionship/test_support.h"
#include "core/platform/sha256.h"

namespace lumo::backup {
namespace {

using companionship::ActiveInterval;
using companionship::Archive;
using companionship::Record;
using companionship::Session;
using companionship::Sessions;
using companionship::Store;
using companionship::testing::TempDir;

constexpr std::uint64_t kT0 = 1'780'000'000'000;
constexpr std::uint64_t kSec = 1000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kHour = 60 * kMin;

const Json& ui() {
  static const Json value = Json::parse(R"({"prefs":{},"reminders":[],"favorites":[]})");
  return value;
}

class ClockStepTest : public ::testing::Test {
 protected:
  Archive disk() {
    auto a = store.read_snapshot();
    EXPECT_TRUE(a) << a.error();
    return a ? *a : Archive{};
  }
  // The archive on disk passes the backup's consistency check.
  void expect_valid(const std::string& after) {
    auto s = validate_archive(disk());
    EXPECT_TRUE(s) << "after " << after << ": " << s.error();
  }
  // A session of 25 minutes started at kT0 with its first minute counted.
  Session one_minute_in() {
    auto s = sessions.start("work", 1500);
    EXPECT_TRUE(s) << s.error();
    clock.advance(kMin);
    EXPECT_TRUE(sessions.checkpoint(s->sessionId));
    return *s;
  }
  // Export, then import what was exported: both must succeed.
  void expect_export_and_import() {
    auto text = backups.export_bundle(ui());
    ASSERT_TRUE(text) << text.error();
    if (disk().current) return;  // an import needs the local session ended
    auto path = backups.import(*text, sha256_hex(*text), disk().revision, ui());
    EXPECT_TRUE(path) << path.error();
  }

  // An import leaves a restore pending; the pages would acknowledge it.
  void ack_pending() {
    auto p = backups.pending();
    ASSERT_TRUE(p) << p.error();
    if (p->is_object()) {
      EXPECT_TRUE(backups.ack((*p)["id"].get<std::string>()));
    }
  }

  TempDir dir;
  FakeClock clock{kT0};
  Store store{os_file_system(), dir.path() + "/ledger"};
  Sessions sessions{store, clock};
  BackupService backups{store, os_file_system(), clock};
};

TEST_F(ClockStepTest, EveryCommandStillWorksAndTimeBehindTheSessionCountsAsNothing) {
  struct Case {
    std::uint64_t step;
    bool paused;
    std::uint64_t effective_seconds;
    std::uint64_t paused_seconds;
  } cases[] = {
      // Running: the minute before the step, then whatever the clock covers beyond
      // kT0 + 60 s while running (the two pauses of the script in between).
      {5 * kSec, false, 235, 20},
      {2 * kMin, false, 140, 0},
      {2 * kHour, false, 60, 0},
      // Paused at kT0 + 60 s when the clock steps.
      {5 * kSec, true, 220, 35},
      {2 * kMin, true, 140, 0},
      {2 * kHour, true, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << " ms, " << (c.paused ? "paused" : "running"));
    clock.set(kT0);
    Session s = one_minute_in();
    if (c.paused) {
      ASSERT_TRUE(sessions.pause(s.sessionId));
    }
    const std::uint64_t behind = kT0 + kMin - c.step;

    // Each command at its instant after the step; the archive must stay valid.
    struct Step {
      std::uint64_t at;
      const char* what;
    } script[] = {{0, "checkpoint"},  {0, "export"},      {20, "pause"},       {40, "resume"},
                  {60, "checkpoint"}, {60, "export"},     {180, "checkpoint"}, {200, "finalize"}};
    Result<companionship::FinalizeAnswer> ended = Err{"not ended"};
    for (const auto& step : script) {
      clock.set(behind + step.at * kSec);
      const std::string what = step.what;
      std::string failed;
      if (what == "checkpoint") {
        if (auto r = sessions.checkpoint(s.sessionId); !r) failed = r.error();
      } else if (what == "pause") {
        if (auto r = sessions.pause(s.sessionId); !r) failed = r.error();
      } else if (what == "resume") {
        if (auto r = sessions.resume(s.sessionId); !r) failed = r.error();
      }
      EXPECT_EQ(failed, "") << what << " at +" << step.at << " s";
      if (what == "export") {
        auto text = backups.export_bundle(ui());
        EXPECT_TRUE(text) << "export at " << step.at << ": " << text.error();
      }
      if (what == "finalize") ended = sessions.finalize(s.sessionId, "stopped");
      expect_valid(what + " at +" + std::to_string(step.at) + " s");
      if (const auto& cur = disk().current) {
        EXPECT_GE(cur->checkpointAt, kT0 + kMin) << "checkpoint moved back at +" << step.at;
      }
    }
    ASSERT_TRUE(ended) << ended.error();
    const Record& r = ended->record;
    EXPECT_EQ(r.effectiveSeconds, c.effective_seconds);
    EXPECT_EQ(r.pausedSeconds, c.paused_seconds);
    EXPECT_GE(r.endedAt, r.activeIntervals.back().endedAt);

    auto next = sessions.start("game", 300);
    ASSERT_TRUE(next) << next.error();
    expect_export_and_import();
    ASSERT_TRUE(sessions.finalize(next->sessionId, "stopped"));
    expect_export_and_import();
    ack_pending();
  }
}

TEST_F(ClockStepTest, EndingWhileTheClockIsBehindEndsAtTheLastCountedInstant) {
  // Every end reason, from a running session, one paused by the user and one paused
  // by an exit (recovery), 2 hours behind the last counted instant. A "completed" sent
  // before the target was reached ends like the others.
  enum class State { running, paused, exited };
  const State states[] = {State::running, State::paused, State::exited};
  for (const char* reason : {"stopped", "replaced", "completed", "interrupted"}) {
    for (State state : states) {
      SCOPED_TRACE(::testing::Message() << reason << " " << static_cast<int>(state));
      clock.set(kT0);
      Session s = one_minute_in();
      if (state == State::paused) {
        EXPECT_TRUE(sessions.pause(s.sessionId));
      }
      if (state == State::exited) {
        EXPECT_TRUE(sessions.exit_checkpoint());
      }
      clock.set(kT0 + kMin - 2 * kHour);
      if (state == State::exited) {
        EXPECT_TRUE(sessions.restore());
      }

      auto ended = sessions.finalize(s.sessionId, reason);
      ASSERT_TRUE(ended) << ended.error();
      EXPECT_EQ(ended->record.endedAt, kT0 + kMin);
      EXPECT_EQ(ended->record.effectiveSeconds, 60u);
      EXPECT_EQ(ended->record.pausedSeconds, 0u);
      EXPECT_EQ(ended->record.activeIntervals, (std::vector<ActiveInterval>{{kT0, kT0 + kMin}}));
      expect_valid(reason);
      expect_export_and_import();
      ack_pending();
    }
  }
}

}  // namespace
}  // namespace lumo::backup
