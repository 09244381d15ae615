/*
 * Turns clock readings into counted session time and finished sessions into settled history
 * records. The state lives in the store's archive, not in Sessions: an operation edits a freshly
 * loaded copy, and returning early with an error simply drops that copy. The pivot is
 * checkpointAt: time before it is already dealt with, and a running session is owed the time after
 * it, up to the target. Pause, checkpoint and exit go through accrue() to collect that time, while
 * finalize does the same sum on local values and then moves the session into the history.
 */
#include "core/companionship/sessions.h"

#include <algorithm>
#include <limits>

#include "core/companionship/archive_json.h"
#include "core/companionship/settlement.h"
#include "core/platform/uuid.h"

namespace lumo::companionship {
namespace {

// Times are unsigned, so the helpers clamp at the ends of the range; a wrapped sum or difference
// would pass for an ordinary time.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// Compares before adding, since a + b could already have wrapped; kMax - b itself cannot.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return (b != 0 && a > kMax / b) ? kMax : a * b; }
// Gives 0 when the clock reads earlier than a stored instant, where plain subtraction would give a
// huge duration.
std::uint64_t sub_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }


// Adds counted time [from, to) to the intervals, merging with a last interval that
// ends exactly where this one begins.
void add_span(std::vector<ActiveInterval>& intervals, std::uint64_t from, std::uint64_t to) {
  // For example {0, 20} followed by [20, 40) becomes {0, 40}. After a pause the next span starts
  // later than the last one ended and gets its own entry.
  if (!intervals.empty() && intervals.back().endedAt == from) {
    intervals.back().endedAt = to;
  } else {
    intervals.push_back({from, to});
  }
}

// The pointer leads into `archive`, so changes made through it are what the commit saves, and it
// is valid only while that archive keeps its current session.
Result<Session*> current_session(Archive& archive, std::string_view session_id) {
  if (!archive.current) return Err{std::string(kNoSessionText)};
  if (archive.current->sessionId != session_id) return Err{std::string(kSessionChangedText)};
  return &*archive.current;
}

void pause_at(Session& s, std::uint64_t now) {
  // Must come first: it counts the time still owed and moves checkpointAt to the pause instant,
  // which pausedAt then copies. Callers check that the session is running; for a paused one this
  // would count the pause as active time.
  accrue(s, now);
  s.paused = true;
  s.pausedAt = s.checkpointAt;  // `now`, unless the clock is behind the session
}

}  // namespace

void accrue(Session& s, std::uint64_t t) {
  // Example with a 300 s target: activeMs is 290 000 and `t` lies 20 000 past the checkpoint. The
  // candidate is 310 000, counted is 300 000 and delta is 10 000, so the span grows by 10 s while
  // the checkpoint moves the full 20 s.
  std::uint64_t candidate = t >= s.checkpointAt ? sat_add(s.activeMs, t - s.checkpointAt) : s.activeMs;
  std::uint64_t counted = std::min(candidate, sat_mul(s.targetSeconds, 1000));
  // If activeMs is already at or above the cap, delta is 0 and activeMs is never lowered.
  std::uint64_t delta = sub_or_zero(counted, s.activeMs);
  if (delta > 0) {
    // Uses the old checkpoint as the start of the span, so it has to run before checkpointAt
    // moves.
    add_span(s.activeIntervals, s.checkpointAt, sat_add(s.checkpointAt, delta));
    s.activeMs += delta;
  }
  // A clock stepped back never moves the checkpoint back (which would let the next
  // step count the same instants twice): until the clock has passed it again, the
  // time counts as nothing.
  s.checkpointAt = std::max(s.checkpointAt, t);
}

Json to_json(const FinalizeAnswer& a) {
  Json j = Json::object();
  j["record"] = to_json(a.record);
  j["settlement"] = a.settlement ? to_json(*a.settlement) : Json(nullptr);
  j["replayed"] = a.replayed;
  return j;
}

Sessions::Sessions(Store& store, Clock& clock, EventSink events)
    : store_(store), clock_(clock), events_(std::move(events)) {}

// Each operation below: lock, load, refuse a pending restore, change, commit. The
// answer is taken before the commit so a failed commit answers nothing.

Result<Archive> Sessions::restore() {
  return store_.with_lock([&](Store::Lock& lock) -> Result<Archive> {
    auto archive = store_.load(lock);
    if (!archive) return archive;
    if (auto s = refuse_pending_restore(*archive); !s) return std::move(s).take_error();
    if (Session* s = archive->current ? &*archive->current : nullptr) {
      if (!s->paused) {
        // Time after the last checkpoint was never confirmed as active.
        s->pausedAt = s->checkpointAt;
        s->paused = true;
      }
      // Also set on a session that was paused before the program ended, so finalize can end it at
      // its pause. cleanExit has to be read here, before it is cleared below.
      s->recoveryKind = archive->cleanExit ? "normal" : "interrupted";
    }
    // Stays false while the program runs and is set again by exit_checkpoint(), so after a crash
    // the next restore finds it false.
    archive->cleanExit = false;
    Archive answer = *archive;
    if (auto s = store_.commit(lock, *archive); !s) return std::move(s).take_error();
    return answer;
  });
}

Result<Session> Sessions::start(std::string_view activity_id, std::uint64_t target_seconds) {
  return store_.with_lock([&](Store::Lock& lock) -> Result<Session> {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = refuse_pending_restore(*archive); !s) return std::move(s).take_error();
    // Tested before the arguments, so a start with bad arguments during a session reports the
    // existing session.
    if (archive->current) return Err{std::string(kSessionExistsText)};
    if (!is_activity_id(activity_id) || target_seconds < kMinTargetSeconds || target_seconds > kMaxTargetSeconds) {
      return Err{std::string(kInvalidStartText)};
    }
    const std::uint64_t now = clock_.now_ms();
    Session s;
    s.sessionId = new_uuid_v4();
    s.activityId = std::string(activity_id);
    s.petId = "default";
    s.targetSeconds = target_seconds;
    s.startedAt = now;
    // Equal to startedAt, so the first accrual counts from the very beginning.
    s.checkpointAt = now;
    archive->current = s;
    if (auto st = store_.commit(lock, *archive); !st) return std::move(st).take_error();
    return s;
  });
}

Result<Session> Sessions::pause(std::string_view session_id) {
  return store_.with_lock([&](Store::Lock& lock) -> Result<Session> {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = refuse_pending_restore(*archive); !s) return std::move(s).take_error();
    auto s = current_session(*archive, session_id);
    if (!s) return std::move(s).take_error();
    // A second pause keeps the first pausedAt, so the pause is measured from where it really
    // began; the commit still raises the revision.
    if (!(*s)->paused) pause_at(**s, clock_.now_ms());
    Session answer = **s;
    if (auto st = store_.commit(lock, *archive); !st) return std::move(st).take_error();
    return answer;
  });
}

Result<Session> Sessions::resume(std::string_view session_id) {
  return store_.with_lock([&](Store::Lock& lock) -> Result<Session> {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = refuse_pending_restore(*archive); !s) return std::move(s).take_error();
    auto found = current_session(*archive, session_id);
    if (!found) return std::move(found).take_error();
    Session& s = **found;
    // A running session is left as it is. Moving its checkpoint here would lose the time since the
    // last one.
    if (s.paused) {
      const std::uint64_t now = clock_.now_ms();
      // The whole pause, including time the program was not running, is paused time.
      if (s.pausedAt) s.pausedMs = sat_add(s.pausedMs, sub_or_zero(now, *s.pausedAt));
      // Without this move the next accrue() would count the whole pause as active time.
      s.checkpointAt = std::max(s.checkpointAt, now);  // as in accrue()
      s.paused = false;
      s.pausedAt.reset();
      // finalize ends a paused session that has a recoveryKind at pausedAt. Left in place, the
      // mark would make a later ordinary pause end there too.
      s.recoveryKind.reset();
    }
    Session answer = s;
    if (auto st = store_.commit(lock, *archive); !st) return std::move(st).take_error();
    return answer;
  });
}

Status Sessions::checkpoint(std::string_view session_id) {
  return store_.with_lock([&](Store::Lock& lock) -> Status {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = refuse_pending_restore(*archive); !s) return s;
    auto s = current_session(*archive, session_id);
    if (!s) return std::move(s).take_error();
    if (!(*s)->paused) accrue(**s, clock_.now_ms());
    return store_.commit(lock, *archive);
  });
}

Result<FinalizeAnswer> Sessions::finalize(std::string_view session_id, std::string_view reason) {
  // Becomes true only after a successful commit, so neither a replay nor a failure sends the
  // event.
  bool settled = false;
  auto answer = store_.with_lock([&](Store::Lock& lock) -> Result<FinalizeAnswer> {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = refuse_pending_restore(*archive); !s) return std::move(s).take_error();

    // Searched before the reason and the current session are checked, so a repeated call gets the
    // stored record whatever reason it carries.
    for (const auto& r : archive->history) {
      if (r.sessionId != session_id) continue;
      FinalizeAnswer replay{r, std::nullopt, true};
      for (const auto& st : archive->settlements) {
        if (st.sessionId == session_id) {
          replay.settlement = st;
          break;
        }
      }
      return replay;
    }
    if (!is_end_reason(reason)) return Err{std::string(kInvalidReasonText)};
    auto found = current_session(*archive, session_id);
    if (!found) return std::move(found).take_error();
    const Session& s = **found;
    const std::uint64_t now = clock_.now_ms();

    const std::uint64_t target_ms = sat_mul(s.targetSeconds, 1000);
    // The same sum as in accrue(). With a 600 s target, a checkpoint at 300 s and a call at 602 s,
    // extra is 302 000 and final_ms is cut from 602 000 to 600 000.
    const std::uint64_t extra = s.paused ? 0 : sub_or_zero(now, s.checkpointAt);
    const std::uint64_t final_ms = std::min(sat_add(s.activeMs, extra), target_ms);

    std::vector<ActiveInterval> intervals = s.activeIntervals;
    if (!s.paused && final_ms > s.activeMs) {
      add_span(intervals, s.checkpointAt, sat_add(s.checkpointAt, final_ms - s.activeMs));
    }

    // Stands for a stopped session and for an ordinary pause; the cases below move it earlier.
    std::uint64_t end = now;
    // A pause carried over from an earlier run: the session ends where it was paused, so time with
    // the program closed is not added.
    if (s.paused && s.recoveryKind) {
      end = s.pausedAt.value_or(s.checkpointAt);
    } else if (!s.paused && reason == "completed") {
      // The instant the target was reached; a "completed" sent early ends now.
      end = std::min(now, sat_add(s.checkpointAt, sub_or_zero(target_ms, s.activeMs)));
    }
    // A clock behind the session never ends it before its counted time.
    end = std::max(end, intervals.empty() ? s.startedAt : std::max(s.startedAt, intervals.back().endedAt));
    // Covers only the pause still open; earlier ones are already in pausedMs. For a recovered
    // session `end` is normally pausedAt, which makes this 0.
    const std::uint64_t extra_pause = (s.paused && s.pausedAt) ? sub_or_zero(end, *s.pausedAt) : 0;

    Record record;
    record.sessionId = s.sessionId;
    record.activityId = s.activityId;
    record.petId = s.petId;
    record.targetSeconds = s.targetSeconds;
    record.effectiveSeconds = final_ms / 1000;
    // Added in milliseconds and divided once, so fractions of a second from separate pauses can
    // still add up to whole seconds.
    record.pausedSeconds = sat_add(s.pausedMs, extra_pause) / 1000;
    record.startedAt = s.startedAt;
    record.endedAt = end;
    record.endReason = std::string(reason);
    // The intervals are moved away here, which is why `end` had to be worked out from them
    // earlier.
    record.activeIntervals = std::move(intervals);

    // Settled at `now`, the time of the call, which can be later than the record's `end`. The
    // archive does not have this record in its history yet.
    auto settlement = settle(*archive, record, now);
    if (!settlement) return std::move(settlement).take_error();
    if (auto st = apply_settlement(*archive, *settlement); !st) return std::move(st).take_error();
    archive->history.push_back(record);
    // `s` refers into archive->current and is dead after this line; everything needed from it is
    // already in `record`.
    archive->current.reset();
    if (auto st = store_.commit(lock, *archive); !st) return std::move(st).take_error();
    settled = true;
    return FinalizeAnswer{std::move(record), std::move(*settlement), false};
  });
  // Sent after with_lock has returned, so listeners do not run under the store lock.
  if (settled && events_) events_(kAffinityUpdatedEvent, nullptr);
  return answer;
}

Status Sessions::exit_checkpoint() {
  auto snapshot = store_.read_snapshot();
  if (!snapshot) return std::move(snapshot).take_error();
  // Answered here because the locked part below would refuse with an error, and a failed exit
  // checkpoint keeps the program open.
  if (snapshot->pendingUi) return Ok();  // the restore finishes at the next start
  return store_.with_lock([&](Store::Lock& lock) -> Status {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    // Still needed: a restore may have become pending between the snapshot and the lock.
    if (auto s = refuse_pending_restore(*archive); !s) return s;
    if (archive->current) {
      Session& s = *archive->current;
      if (!s.paused) {
        const std::uint64_t now = clock_.now_ms();
        pause_at(s, now);
      }
      // Applies to a session that was already paused as well, so an earlier "interrupted" is
      // replaced.
      s.recoveryKind = "normal";
    }
    // Changed only in the loaded copy; if the commit fails, the archive on disk does not claim a
    // clean exit.
    archive->cleanExit = true;
    return store_.commit(lock, *archive);
  });
}

}  // namespace lumo::companionship
