#pragma once
// The affinity page's data over one archive snapshot: the rule, the total with its
// level, today's award, every settlement that added points joined to its session
// record, paged cuts of that list, and one session's settlement.
//
// Affinity entry: {settlement, activityId, startedAt, endedAt} for a settlement with
// actualDelta > 0 and the first history record of its sessionId; settlements without
// such a record are left out. Lists are ordered by settledAt, newest first (stable).
//
// Pure functions of their arguments (plus the C library's local zone); any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/util/result.h"

namespace lumo::affinity {

inline constexpr std::string_view kInvalidEntriesCursorText = "无效的亲密度记录游标";

inline constexpr std::uint64_t kDefaultLimit = 10;
inline constexpr std::uint64_t kMaxLimit = 50;

// {rule, totalAffinity, todayAwarded, revision, currentLevel, levelLower, levelUpper}.
// todayAwarded sums the daily ledger of this profile and the local day of `now`: for
// the pet "default" only, or for every pet when `every_pet`.
Json overview(const companionship::Archive& archive, std::uint64_t now, bool every_pet);

// {overview (every pet), entries: every affinity entry}.
Json page_data(const companionship::Archive& archive, std::uint64_t now);

// {entries, nextCursor, hasMore, revision}: `limit` entries (absent 10, 0 means 1,
// above 50 means 50) from the offset in `cursor` (absent 0; decimal digits with an
// optional leading "+", else kInvalidEntriesCursorText).
Result<Json> entries(const companionship::Archive& archive, std::optional<std::uint64_t> limit,
                     const std::optional<std::string>& cursor);

// The first settlement of `sessionId` in its archive JSON form, or null.
Json settlement(const companionship::Archive& archive, std::string_view sessionId);

}  // namespace lumo::affinity
