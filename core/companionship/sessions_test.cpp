/*
 * Exercises the session operations against a real store in a temporary folder, with a clock moved
 * by hand so that expected times follow from kT0. Tests compare what an operation answers with the
 * archive read back from disk. A shared list of event names shows whether, and in what order,
 * saves and settlements happened. Refusals are checked by comparing the main file's text before
 * and after.
 */
#include "core/companionship/sessions.h"

#include <gtest/gtest.h>

#include "core/companionship/archive_json.h"
#include "core/companionship/test_support.h"

namespace lumo::companionship {
namespace {

using testing::read_text;
using testing::TempDir;

constexpr std::uint64_t kT0 = 1'780'000'000'000;  // 2026-05-28
constexpr std::uint64_t kSec = 1000;

class SessionsTest : public ::testing::Test {
 protected:
  Archive disk() {
    auto a = store.read_snapshot();
    EXPECT_TRUE(a) << a.error();
    // A failed read is reported, and an empty archive lets the test go on to its own checks.
    return a ? *a : Archive{};
  }
  Session started(std::uint64_t target = 1500, const char* activity = "work") {
    auto s = sessions.start(activity, target);
    EXPECT_TRUE(s) << s.error();
    return s ? *s : Session{};
  }
  void advance(std::uint64_t ms) { clock.advance(ms); }
  std::string main_file() const { return folder + "/state.json"; }

  // Declaration order matters: the folder needs the directory, the store needs the folder and the
  // sink, and the sessions need the store and the clock.
  TempDir dir;
  std::string folder = dir.path() + "/" + std::string(kArchiveFolderName);
  FakeClock clock{kT0};
  std::vector<std::string> events;
  // Given to both the store and the sessions, so `events` keeps their relative order.
  EventSink sink = [this](std::string_view e, const Json&) { events.emplace_back(e); };
  Store store{os_file_system(), folder, sink};
  Sessions sessions{store, clock, sink};
};

TEST_F(SessionsTest, FirstRestoreCreatesTheArchiveAndAnswersTheRevisionBeforeIt) {
  auto answer = sessions.restore();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->revision, 0u);
  EXPECT_FALSE(answer->cleanExit);
  // Parsed straight from the file, so the check does not depend on the store's own reading.
  auto on_disk = parse_archive(*read_text(main_file()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->revision, 1u);
  // The id in the answer is the one that was saved, not one made up again at the next load.
  EXPECT_EQ(on_disk->profileId, answer->profileId);
  EXPECT_FALSE(read_text(folder + "/state.backup.json"));
  EXPECT_EQ(events, std::vector<std::string>{"companionship-updated"});
}

TEST_F(SessionsTest, StartChecksActivityAndTargetBounds) {
  // Both bounds are inclusive: 300 and 89700 pass, 299 and 89701 fail. "idle" and "Work" fail with
  // a valid target, so an unknown name and a wrong capital are each refused on their own.
  struct Case {
    const char* activity;
    std::uint64_t target;
    bool ok;
  } cases[] = {{"work", 299, false},  {"work", 300, true},  {"sleep", 89700, true},
               {"game", 89701, false}, {"movie", 300, true}, {"idle", 300, false}, {"Work", 300, false}};
  for (const auto& c : cases) {
    auto s = sessions.start(c.activity, c.target);
    ASSERT_EQ(s.ok(), c.ok) << c.activity << " " << c.target;
    if (!c.ok) {
      EXPECT_EQ(s.error(), kInvalidStartText);
      continue;
    }
    EXPECT_EQ(s->activityId, c.activity);
    EXPECT_EQ(s->petId, "default");
    EXPECT_EQ(s->startedAt, kT0);
    EXPECT_EQ(s->checkpointAt, kT0);
    EXPECT_EQ(s->sessionId.size(), 36u);
    EXPECT_EQ(disk().current, *s);
    // These arguments are valid, so the refusal can only come from the session already there.
    EXPECT_EQ(sessions.start("work", 600).error(), kSessionExistsText);
    // Makes room for the next case, which would otherwise be refused because a session exists.
    ASSERT_TRUE(sessions.finalize(s->sessionId, "stopped"));
  }
}

TEST_F(SessionsTest, AccrualMergesCheckpointsAndStopsAtTheTarget) {
  Session s = started(300);
  // Ten checkpoints 20 s apart; each new span starts where the last one ended, so a single 200 s
  // interval is left, not ten.
  for (int i = 0; i < 10; ++i) {
    advance(20 * kSec);
    ASSERT_TRUE(sessions.checkpoint(s.sessionId));
  }
  Session now = *disk().current;
  EXPECT_EQ(now.activeMs, 200'000u);
  EXPECT_EQ(now.activeIntervals, (std::vector<ActiveInterval>{{kT0, kT0 + 200'000}}));

  // Only 100 of these 200 s still fit below the target. activeMs and the interval stop at 300 s,
  // while checkpointAt goes on to 400 s.
  advance(200 * kSec);  // 400 s after the start
  ASSERT_TRUE(sessions.checkpoint(s.sessionId));
  now = *disk().current;
  EXPECT_EQ(now.activeMs, 300'000u);
  EXPECT_EQ(now.activeIntervals, (std::vector<ActiveInterval>{{kT0, kT0 + 300'000}}));
  EXPECT_EQ(now.checkpointAt, kT0 + 400'000);
}

TEST_F(SessionsTest, PauseAndResumeCountPausedTimeApart) {
  Session s = started();
  advance(30 * kSec);
  auto paused = sessions.pause(s.sessionId);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(paused->paused);
  EXPECT_EQ(paused->pausedAt, kT0 + 30'000);
  EXPECT_EQ(paused->activeMs, 30'000u);

  advance(60 * kSec);
  const auto rev = disk().revision;
  ASSERT_TRUE(sessions.checkpoint(s.sessionId));  // paused: nothing accrues, revision still moves
  ASSERT_TRUE(sessions.pause(s.sessionId));
  // The checkpoint and the repeated pause each commit once although the session's times stay the
  // same.
  EXPECT_EQ(disk().revision, rev + 2);
  auto resumed = sessions.resume(s.sessionId);
  ASSERT_TRUE(resumed);
  // From the pause at 30 s to the resume at 90 s. Had the second pause() moved pausedAt, this
  // would be 0.
  EXPECT_EQ(resumed->pausedMs, 60'000u);
  EXPECT_EQ(resumed->activeMs, 30'000u);
  EXPECT_EQ(resumed->checkpointAt, kT0 + 90'000);
  EXPECT_FALSE(resumed->pausedAt);

  advance(20 * kSec);
  // Were the checkpoint moved by this call, the 20 s just passed would be missing from the 50 s
  // expected below.
  ASSERT_TRUE(sessions.resume(s.sessionId));  // running: unchanged
  ASSERT_TRUE(sessions.checkpoint(s.sessionId));
  Session now = *disk().current;
  EXPECT_EQ(now.activeMs, 50'000u);
  EXPECT_EQ(now.activeIntervals,
            (std::vector<ActiveInterval>{{kT0, kT0 + 30'000}, {kT0 + 90'000, kT0 + 110'000}}));

  // Called at 110 s with nothing new to count: 30 + 20 s active and 60 s paused make up the whole
  // session.
  auto record = sessions.finalize(s.sessionId, "stopped");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->record.effectiveSeconds, 50u);
  EXPECT_EQ(record->record.pausedSeconds, 60u);
  EXPECT_EQ(record->record.endedAt, kT0 + 110'000);
}

TEST_F(SessionsTest, CrashAfterACheckpointLosesOnlyTheUncheckpointedTime) {
  Session s = started();
  advance(20 * kSec);
  ASSERT_TRUE(sessions.checkpoint(s.sessionId));
  advance(15 * kSec);  // killed here: no exit checkpoint

  clock.advance(3600 * kSec);
  auto restored = sessions.restore();
  ASSERT_TRUE(restored);
  const Session& r = *restored->current;
  EXPECT_TRUE(r.paused);
  EXPECT_EQ(r.recoveryKind, "interrupted");
  // The session is taken as paused at its last checkpoint, the latest instant known to be active.
  EXPECT_EQ(r.pausedAt, kT0 + 20'000);
  EXPECT_EQ(r.activeMs, 20'000u);

  auto resumed = sessions.resume(s.sessionId);
  ASSERT_TRUE(resumed);
  // Measured from the checkpoint at 20 s, so the 15 s that were never confirmed become paused time
  // together with the hour offline.
  EXPECT_EQ(resumed->pausedMs, (15 + 3600) * kSec);
  EXPECT_EQ(resumed->activeMs, 20'000u);
  EXPECT_FALSE(resumed->recoveryKind);
}

TEST_F(SessionsTest, ExitCheckpointPausesAtExitAndTheNextStartKeepsNormal) {
  ASSERT_TRUE(sessions.restore());
  Session s = started();
  advance(45 * kSec);
  ASSERT_TRUE(sessions.exit_checkpoint());
  Archive after_exit = disk();
  EXPECT_TRUE(after_exit.cleanExit);
  EXPECT_EQ(after_exit.current->pausedAt, kT0 + 45'000);
  EXPECT_EQ(after_exit.current->activeMs, 45'000u);
  EXPECT_EQ(after_exit.current->recoveryKind, "normal");

  advance(24 * 3600 * kSec);
  // The session is already paused, so pausedAt stays at 45 s. The kind comes from cleanExit, which
  // this same call then clears.
  auto restored = sessions.restore();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->current->recoveryKind, "normal");
  EXPECT_FALSE(restored->cleanExit);
  EXPECT_FALSE(disk().cleanExit);

  // Ending a restored session ends it where it was paused; the day offline is not
  // paused time.
  auto ended = sessions.finalize(s.sessionId, "stopped");
  ASSERT_TRUE(ended);
  // recoveryKind is set, so the end is pausedAt and the open pause adds 45 000 - 45 000 = 0.
  EXPECT_EQ(ended->record.endedAt, kT0 + 45'000);
  EXPECT_EQ(ended->record.pausedSeconds, 0u);
  EXPECT_EQ(ended->record.effectiveSeconds, 45u);
}

TEST_F(SessionsTest, CompletedFinalizeEndsWhenTheTargetWasReachedAndSettles) {
  Session s = started(600);
  advance(300 * kSec);
  ASSERT_TRUE(sessions.checkpoint(s.sessionId));
  // The call comes at 602 s, but the checkpoint at 300 s plus the missing 300 s puts the end at
  // 600 s.
  advance(302 * kSec);
  // Drops the events of the start and the checkpoint, leaving only those of finalize to compare.
  events.clear();
  auto done = sessions.finalize(s.sessionId, "completed");
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(done->replayed);
  EXPECT_EQ(done->record.endedAt, kT0 + 600'000);
  EXPECT_EQ(done->record.effectiveSeconds, 600u);
  EXPECT_EQ(done->record.activeIntervals, (std::vector<ActiveInterval>{{kT0, kT0 + 600'000}}));
  ASSERT_TRUE(done->settlement);
  EXPECT_EQ(done->settlement->actualDelta, 2u);
  // The settlement carries the time of the call, 2 s after the record's end.
  EXPECT_EQ(done->settlement->settledAt, kT0 + 602'000);
  EXPECT_EQ(events, (std::vector<std::string>{"companionship-updated", "affinity-updated"}));

  Archive a = disk();
  // One commit moves the session from current to history and books its 2 points in the settlement,
  // the growth total and the day's ledger.
  EXPECT_FALSE(a.current);
  EXPECT_EQ(a.history, std::vector<Record>{done->record});
  EXPECT_EQ(a.settlements, std::vector<SessionSettlement>{*done->settlement});
  EXPECT_EQ(a.growth.totalAffinity, 2u);
  ASSERT_EQ(a.dailyLedger.size(), 1u);
  EXPECT_EQ(a.dailyLedger[0].awardedPoints, 2u);
}

TEST_F(SessionsTest, FinalizeReplaysAFinishedSessionWithoutSaving) {
  Session s = started(300);
  advance(301 * kSec);
  auto first = sessions.finalize(s.sessionId, "completed");
  ASSERT_TRUE(first);
  const auto rev = disk().revision;
  const auto bytes = read_text(main_file());
  events.clear();
  // "bogus" would be refused for a live session; here it is never looked at, since the history is
  // searched first.
  for (const char* reason : {"completed", "bogus"}) {
    auto again = sessions.finalize(s.sessionId, reason);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->replayed);
    EXPECT_EQ(again->record, first->record);
    EXPECT_EQ(again->settlement, first->settlement);
  }
  // Revision, file text and events are all checked, as each would show a save in its own way.
  EXPECT_EQ(disk().revision, rev);
  EXPECT_EQ(read_text(main_file()), bytes);
  EXPECT_TRUE(events.empty());
}

TEST_F(SessionsTest, RejectionsChangeNothing) {
  // No session has been started yet, so any id gets the text for no session; after the start
  // below, a wrong id gets the text for a changed one.
  EXPECT_EQ(sessions.pause("x").error(), kNoSessionText);
  EXPECT_EQ(sessions.finalize("x", "stopped").error(), kNoSessionText);
  Session s = started();
  const auto bytes = read_text(main_file());
  EXPECT_EQ(sessions.pause("other").error(), kSessionChangedText);
  EXPECT_EQ(sessions.resume("other").error(), kSessionChangedText);
  EXPECT_EQ(sessions.checkpoint("other").error(), kSessionChangedText);
  EXPECT_EQ(sessions.finalize("other", "stopped").error(), kSessionChangedText);
  // The id is right this time, so the refusal is about the reason alone, and the session stays
  // current.
  EXPECT_EQ(sessions.finalize(s.sessionId, "abandoned").error(), kInvalidReasonText);
  EXPECT_EQ(read_text(main_file()), bytes);
}

TEST_F(SessionsTest, PendingRestoreRefusesEveryCommandButLetsExitSucceed) {
  Session s = started();
  {
    // Held only inside this block: the operations below take the store lock themselves.
    auto lock = store.lock();
    auto a = store.load(*lock);
    a->pendingUi = PendingUi{"1-x", Json::object()};
    ASSERT_TRUE(testing::StoreWriter::write(store, *lock, *a));
  }
  const auto bytes = read_text(main_file());
  const std::string pending(kPendingRestoreText);
  EXPECT_EQ(sessions.restore().error(), pending);
  EXPECT_EQ(sessions.start("work", 300).error(), pending);
  EXPECT_EQ(sessions.pause(s.sessionId).error(), pending);
  EXPECT_EQ(sessions.resume(s.sessionId).error(), pending);
  EXPECT_EQ(sessions.checkpoint(s.sessionId).error(), pending);
  EXPECT_EQ(sessions.finalize(s.sessionId, "stopped").error(), pending);
  // Succeeds without writing, so cleanExit is not set either; the comparison below covers this
  // call too.
  EXPECT_TRUE(sessions.exit_checkpoint());
  EXPECT_EQ(read_text(main_file()), bytes);
}

TEST_F(SessionsTest, DamagedArchiveFailsEveryCommandAndIsNeverOverwritten) {
  ASSERT_TRUE(sessions.restore());
  // Saved twice because the first save leaves no backup file beside the main one.
  ASSERT_TRUE(sessions.restore());
  testing::write_text(main_file(), "{}");
  testing::write_text(folder + "/state.backup.json", "{}");
  const std::string damage = "陪伴存档损坏；正式文件：missing field `schemaVersion`；备份文件：missing field `schemaVersion`。已禁止覆盖。";
  EXPECT_EQ(sessions.restore().error(), damage);
  EXPECT_EQ(sessions.start("work", 300).error(), damage);
  // Unlike a pending restore, a damaged archive does make the exit checkpoint fail.
  EXPECT_EQ(sessions.exit_checkpoint().error(), damage);
  EXPECT_EQ(read_text(main_file()), "{}");
  EXPECT_EQ(read_text(folder + "/state.backup.json"), "{}");
  // No temporary copy exists, so none of the failed calls left a started save behind.
  EXPECT_FALSE(read_text(folder + "/state.tmp.json"));
}

}  // namespace
}  // namespace lumo::companionship
