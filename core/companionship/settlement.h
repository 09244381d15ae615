#pragma once
// Affinity settlement: turns a finished session's effective time into points under
// the archive's rule, dates each point to the local day on which its time was
// completed, caps each (profile, pet, day) across sessions, and records the level
// segments the total passes through. Everything decided is stored in the
// SessionSettlement and never recomputed.
//
// Pure functions over values, except that settle() reads the local time zone (the C
// library's, see core/platform/local_time.h) and draws a UUID. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/companionship/archive.h"
#include "core/util/result.h"

namespace lumo::companionship {

inline constexpr std::string_view kZeroSecondsPerPointText = "亲密度规则的计分时长不能为零";
inline constexpr std::string_view kOverlappingIntervalsText = "无效或重叠的陪伴有效区间";
inline constexpr std::string_view kMissingIntervalsText = "陪伴记录缺少完整有效区间";
inline constexpr std::string_view kPlacementMismatchText = "陪伴有效区间与记录时长不一致";
inline constexpr std::string_view kTotalOverflowText = "累计亲密度溢出";
inline constexpr std::string_view kLedgerOverflowText = "每日亲密度账本溢出";

struct LevelInfo {
  std::uint8_t level = 1;
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;  // none at the top level
  friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

// The level a total lies in. `levels` need not be sorted; with none that qualifies
// (or an empty table) the answer is level 1 from 0.
LevelInfo level_lookup(const std::vector<AffinityLevel>& levels, std::uint64_t total);

// Settles `record` against `archive` (its profileId, rule, daily ledger and total)
// at instant `now`. Does not change the archive; see apply_settlement().
Result<SessionSettlement> settle(const Archive& archive, const Record& record, std::uint64_t now);

// Adds the settlement's awarded points to the daily ledger, sets the total to its
// afterTotal and appends it to the settlement list. On error the archive is unchanged.
Status apply_settlement(Archive& archive, const SessionSettlement& settlement);

}  // namespace lumo::companionship
