#pragma once
// The affinity history: the settlements that added points, joined to their session
// records, grouped by the local day they were settled on (not the reward days of
// their allocations). Without a day it answers the list of days, seven at a time;
// with a day, that day's entries, ten at a time.
//
// Pure functions of their arguments (plus the C library's local zone); any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/companion_query/query_text.h"
#include "core/companionship/archive.h"
#include "core/util/result.h"

namespace lumo::affinity_history {

inline constexpr std::string_view kDateOrderText = "开始日期不能晚于结束日期";
inline constexpr std::string_view kInvalidEntryCursorText = "无效的记录游标";
inline constexpr std::string_view kInvalidSettledAtText = "结算时间无效";

inline constexpr std::size_t kDaysPageSize = 7;
inline constexpr std::size_t kEntriesPageSize = 10;

// The `request` of affinity_history; every key optional.
struct Query {
  std::optional<std::string> from, to, day, cursor;  // dates; cursor per mode
  std::optional<std::uint64_t> revision;             // the revision the view began with
};

// Reads the request object: from, to, day and cursor must be strings or null,
// revision an unsigned integer or null; absent keys are absent. A wrongly typed key
// is refused with a decoding message naming it.
Result<Query> read_query(const Json& request);

// {settlement, activityId, startedAt, endedAt}: a settlement joined to its record.
Json entry_json(const companionship::SessionSettlement& settlement, const companionship::Record& record);

// A day-entries cursor: the JSON text of [settledAt, sessionId], an unsigned integer
// and a string, exactly two elements.
std::optional<std::pair<std::uint64_t, std::string>> parse_entry_cursor(std::string_view text);

// {days: [{date, count, points}], entries, totalCount, nextCursor, revision, stale}.
// A query whose `revision` differs from the archive's answers stale and empty.
Result<Json> history(const companionship::Archive& archive, const Query& query);

}  // namespace lumo::affinity_history
