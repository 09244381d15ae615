#pragma once
// Companion sessions: start, pause, resume, checkpoint, restore and finalize, plus the
// exit checkpoint. The core is the only keeper of a session's time: it counts only
// unpaused time, never beyond the target, and remembers the exact counted spans.
//
// Every operation takes the store lock, loads the archive, refuses while a backup
// restore is pending, and saves before answering; a rejected or failed operation
// changes nothing on disk. Each committed change raises `revision` by exactly one.
// "now" is read once per operation from the clock. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/companionship/store.h"
#include "core/platform/clock.h"
#include "core/util/result.h"

namespace lumo::companionship {

inline constexpr std::string_view kSessionExistsText = "已有陪伴会话";
inline constexpr std::string_view kInvalidStartText = "无效的陪伴类型或时长";
inline constexpr std::string_view kNoSessionText = "没有陪伴会话";
inline constexpr std::string_view kSessionChangedText = "会话已变化";
inline constexpr std::string_view kInvalidReasonText = "无效的结束原因";
inline constexpr std::string_view kAffinityUpdatedEvent = "affinity-updated";

inline constexpr std::uint64_t kMinTargetSeconds = 300;
inline constexpr std::uint64_t kMaxTargetSeconds = 89700;

// Counts a running session's active time up to instant `t`, never beyond the
// target, extending the last interval when it ends at the previous checkpoint.
// The checkpoint never moves back: with the clock behind it nothing is counted.
// Also used by the backup snapshot.
void accrue(Session& session, std::uint64_t t);

struct FinalizeAnswer {
  Record record;
  std::optional<SessionSettlement> settlement;
  bool replayed = false;
};
// {record, settlement (or null), replayed}.
Json to_json(const FinalizeAnswer& answer);

class Sessions {
 public:
  // `store` and `clock` must outlive this object. `events` receives "affinity-updated"
  // after a settled finalize has been saved (the store announces its own saves).
  Sessions(Store& store, Clock& clock, EventSink events = {});

  // Pauses a session left running at its last checkpoint and marks why ("normal"
  // after an orderly exit, else "interrupted"); clears cleanExit. Answers the archive
  // as it was before this operation raised the revision.
  Result<Archive> restore();
  Result<Session> start(std::string_view activity_id, std::uint64_t target_seconds);
  Result<Session> pause(std::string_view session_id);
  Result<Session> resume(std::string_view session_id);
  Status checkpoint(std::string_view session_id);
  // Idempotent: a session already in the history is answered from there (replayed,
  // nothing saved).
  Result<FinalizeAnswer> finalize(std::string_view session_id, std::string_view reason);

  // Run by the shell before quitting or closing the main window (UI thread): accrues
  // and pauses a running session, sets cleanExit and saves. Succeeds without change
  // while a restore is pending.
  Status exit_checkpoint();

 private:
  Store& store_;
  Clock& clock_;
  EventSink events_;
};

}  // namespace lumo::companionship
