#pragma once
// The companion statistics over one archive snapshot: today's and all-time company
// time, the finished sessions grouped by the local day they started on, one day's
// sessions, and one session's record.
//
// Unique history: the archive's history in order, keeping only the first record of
// each sessionId. The two paged lists embed the archive's revision in their cursors
// and answer `stale` (an empty page) when the revision has moved since.
//
// Pure functions of their arguments (plus the C library's local zone); any thread.
// Answers are the JSON objects the pages receive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/companion_query/query_text.h"
#include "core/companionship/archive.h"
#include "core/util/result.h"

namespace lumo::companion_query {

inline constexpr std::string_view kInvalidActivityText = "无效的陪伴类型";
inline constexpr std::string_view kDateOrderText = "开始日期不能晚于结束日期";
inline constexpr std::string_view kInvalidDayCursorText = "无效的日期游标";
inline constexpr std::string_view kInvalidSessionCursorText = "无效的会话游标";
inline constexpr std::string_view kRecordNotFoundText = "未找到陪伴记录";

inline constexpr std::size_t kDaysPageSize = 7;
inline constexpr std::size_t kSessionsPageSize = 10;

// Which finished sessions a list shows: a record passes when its activity equals
// `activityId` (if set) and the local day of its startedAt lies in [from, to]
// (each bound inclusive, each optional).
struct Filter {
  std::optional<std::string> activityId;
  std::optional<Date> from;
  std::optional<Date> to;
};

// Reads the optional `activityId`, `fromDate` and `toDate` of a decoded argument
// object (strings or null): an unknown activity, a malformed date and from > to are
// refused with their texts, in that order.
Result<Filter> read_filter(const Json& args);

// {todaySeconds, totalSeconds, finishedCount, current, revision,
//  legacyUnallocatedCount, observedAt}; `now` is the instant of the question.
Json overview(const companionship::Archive& archive, std::uint64_t now);

// {days: [{date, count, effectiveSeconds}], totalCount, nextCursor, hasMore,
//  revision, stale}: up to 7 days, newest first, before the cursor's date.
// Cursor: "<revision>|<YYYY-MM-DD>".
Result<Json> days(const companionship::Archive& archive, const Filter& filter,
                  const std::optional<std::string>& cursor);

// {sessions: [{sessionId, activityId, startedAt, endedAt, effectiveSeconds,
//  endReason}], nextCursor, hasMore, revision, stale}: up to 10 records that started
// on `day`, newest first (equal starts by sessionId ascending), after the cursor.
// Cursor: "<revision>|<startedAt>|<sessionId>".
Result<Json> sessions(const companionship::Archive& archive, const Date& day, const Filter& filter,
                      const std::optional<std::string>& cursor);

// The first history record with `sessionId`, in its archive JSON form.
Result<Json> detail(const companionship::Archive& archive, std::string_view sessionId);

}  // namespace lumo::companion_query
