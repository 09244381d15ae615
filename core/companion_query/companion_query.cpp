/*
 * Answers statistics questions from an archive that the caller passes in. The overview and both
 * lists first reduce the history to one record per sessionId; the overview then adds up time,
 * while the lists filter, sort and cut a page. Time is placed in two ways: the overview cuts
 * counted intervals at midnight, but the lists give a whole session to the day it started on. A
 * list cursor is tied to the archive revision, which is compared before the cursor's position is
 * parsed.
 */
#include "core/companion_query/companion_query.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/companion_query/day_split.h"
#include "core/companionship/archive_json.h"

namespace lumo::companion_query {
namespace {

using companionship::Archive;
using companionship::Record;

// Damaged or hostile archives can hold numbers near the top of u64; sums and
// seconds-to-milliseconds products saturate instead of wrapping.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t sat_mul1000(std::uint64_t a) { return a > UINT64_MAX / 1000 ? UINT64_MAX : a * 1000; }

// The result points into `archive.history`, so the archive must outlive it and stay unchanged. The
// set holds views of the sessionIds for the same reason: no text is copied.
std::vector<const Record*> unique_history(const Archive& archive) {
  std::vector<const Record*> out;
  out.reserve(archive.history.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(archive.history.size());
  for (const Record& r : archive.history) {
    if (seen.insert(r.sessionId).second) out.push_back(&r);
  }
  return out;
}

// The instants a filter admits as starts: [first instant of `from`, first instant
// after `to`). Comparing instants with the day boundaries found once is the same as
// comparing each record's local day, without a calendar look-up per record.
struct Window {
  // Zero admits every start, so a filter without `from` needs no flag of its own.
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // exclusive; none = no upper bound
  bool contains(std::uint64_t t) const { return t >= start && (!end || t < *end); }
};

// The end is the start of the day after `to`, which keeps `to` inclusive: with `to` = 2024-05-01 a
// start at 23:59 that day passes and one at 00:00 on May 2 does not. Stepping by calendar day
// rather than by 24 hours stays right where a zone has shorter or longer days.
Window window_of(const Filter& filter) {
  Window w;
  if (filter.from) w.start = day_start(*filter.from);
  if (filter.to) w.end = day_start(next_day(*filter.to));
  return w;
}

bool passes(const Filter& filter, const Window& window, const Record& r) {
  return (!filter.activityId || r.activityId == *filter.activityId) && window.contains(r.startedAt);
}

// A missing key, a null and a value that is not a string all read as "not given".
std::optional<std::string> optional_string(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Two layers: the outer result fails on malformed text, while an empty inner optional means that
// no date was given. Callers must test the outer one before they use the inner.
Result<std::optional<Date>> optional_date(const Json& args, const char* key) {
  auto text = optional_string(args, key);
  if (!text) return std::optional<Date>();
  auto date = parse_date(*text);
  if (!date) return Err{std::string(kDateFormatText)};
  return std::optional<Date>(*date);
}

// Empty parts are kept, so n bars give n + 1 parts: "3||a" yields "3", "" and "a". Callers can
// therefore check the shape of a cursor by the part count alone. The views point into `text`.
std::vector<std::string_view> split_bars(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto bar = text.find('|');
    parts.push_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return parts;
    text.remove_prefix(bar + 1);
  }
}

}  // namespace

Result<Filter> read_filter(const Json& args) {
  Filter f;
  f.activityId = optional_string(args, "activityId");
  if (f.activityId && !companionship::is_activity_id(*f.activityId)) return Err{std::string(kInvalidActivityText)};
  auto from = optional_date(args, "fromDate");
  if (!from) return std::move(from).take_error();
  auto to = optional_date(args, "toDate");
  if (!to) return std::move(to).take_error();
  f.from = *from;
  f.to = *to;
  // Equal dates are accepted and select a single day.
  if (f.from && f.to && *f.from > *f.to) return Err{std::string(kDateOrderText)};
  return f;
}

Json overview(const Archive& archive, std::uint64_t now) {
  const std::optional<Date> today = local_date(now);
  // Only today's share is reported: every counted span is cut at today's first
  // millisecond and at the next day's, and the part between is today's.
  const DaySpan today_span = today ? day_span(*today) : DaySpan{};
  std::uint64_t today_ms = 0, total_seconds = 0, finished = 0, legacy_unallocated = 0;

  // Credits an amount to its day as a whole. It serves time that has no intervals to cut, once
  // that time is known to lie within one day.
  auto assign = [&](const Date& day, std::uint64_t ms) {
    if (today && day == *today) today_ms = sat_add(today_ms, ms);
  };
  auto assign_span = [&](std::uint64_t start, std::uint64_t end) {
    today_ms = sat_add(today_ms, today_span.overlap(start, end));
  };
  auto same_day = [](std::uint64_t a, std::uint64_t b) -> std::optional<Date> {
    auto da = local_date(a);
    auto db = local_date(b);
    if (da && db && *da == *db) return da;
    return std::nullopt;
  };

  for (const Record* r : unique_history(archive)) {
    total_seconds = sat_add(total_seconds, r->effectiveSeconds);
    ++finished;
    if (!r->activeIntervals.empty()) {
      for (const auto& iv : r->activeIntervals) assign_span(iv.startedAt, iv.endedAt);
    } else if (r->effectiveSeconds > 0) {
      // A legacy record's time can be placed only when it cannot have crossed
      // midnight: its last millisecond (endedAt - 1) is on the day it started.
      if (auto day = same_day(r->startedAt, r->endedAt == 0 ? 0 : r->endedAt - 1)) {
        assign(*day, sat_mul1000(r->effectiveSeconds));
      } else {
        // Counted whichever day is being asked about; the seconds are already in the total, only
        // their day is unknown.
        ++legacy_unallocated;
      }
    }
  }

  Json current = nullptr;
  if (const auto& s = archive.current) {
    // The comparison also guards the unsigned subtraction: with a clock behind the checkpoint,
    // `now - checkpointAt` would wrap to a huge value.
    const std::uint64_t extra = s->paused || now < s->checkpointAt ? 0 : now - s->checkpointAt;
    // Company time stops at the target. With 3,500,000 ms counted, 600,000 ms since the checkpoint
    // and a target of 3600 s, the sum of 4,100,000 is cut to 3,600,000.
    const std::uint64_t effective_ms = std::min(sat_add(s->activeMs, extra), sat_mul1000(s->targetSeconds));
    if (s->activeIntervals.empty() && s->activeMs > 0) {
      if (auto day = same_day(s->startedAt, s->checkpointAt)) {
        assign(*day, s->activeMs);
      } else {
        ++legacy_unallocated;
      }
    }
    for (const auto& iv : s->activeIntervals) assign_span(iv.startedAt, iv.endedAt);
    // The intervals reach only to the checkpoint, so the time since then is placed as one more
    // span, shortened by the target cap. The test also keeps the subtraction from wrapping when
    // `activeMs` is already above the target.
    if (!s->paused && effective_ms > s->activeMs)
      assign_span(s->checkpointAt, sat_add(s->checkpointAt, effective_ms - s->activeMs));
    const std::uint64_t effective_seconds = effective_ms / 1000;
    current = Json{{"sessionId", s->sessionId},
                   {"activityId", s->activityId},
                   {"targetSeconds", s->targetSeconds},
                   {"effectiveSeconds", effective_seconds},
                   {"remainingSeconds", s->targetSeconds > effective_seconds ? s->targetSeconds - effective_seconds : 0},
                   {"paused", s->paused},
                   {"checkpointAt", s->checkpointAt},
                   {"activeMs", s->activeMs}};
    // The running session adds to the total but not to `finished`, which counts history records
    // only.
    total_seconds = sat_add(total_seconds, effective_seconds);
  }

  // Today's milliseconds are divided once, after all spans are summed, so two spans of 1,500 ms
  // give 3 seconds rather than 2.
  return Json{{"todaySeconds", today_ms / 1000},
              {"totalSeconds", total_seconds},
              {"finishedCount", finished},
              {"current", std::move(current)},
              {"revision", archive.revision},
              {"legacyUnallocatedCount", legacy_unallocated},
              {"observedAt", now}};
}

Result<Json> days(const Archive& archive, const Filter& filter, const std::optional<std::string>& cursor) {
  const Window window = window_of(filter);
  std::vector<const Record*> passing;
  for (const Record* r : unique_history(archive)) {
    if (passes(filter, window, *r)) passing.push_back(r);
  }

  // The total is taken before the cursor removes anything, so it stays the same from page to page
  // and is also filled in on a stale answer.
  Json out{{"days", Json::array()}, {"totalCount", passing.size()}, {"nextCursor", nullptr},
           {"hasMore", false},      {"revision", archive.revision}, {"stale", false}};

  if (cursor) {
    auto bar = cursor->find('|');
    if (bar == std::string::npos) return Err{std::string(kInvalidDayCursorText)};
    auto revision = parse_decimal(std::string_view(*cursor).substr(0, bar));
    // An unreadable revision counts as stale too. This comes before the date is parsed, so "x|not
    // a date" is stale and not an error.
    if (!revision || *revision != archive.revision) {
      out["stale"] = true;
      return out;
    }
    auto before = parse_date(std::string_view(*cursor).substr(bar + 1));
    if (!before) return Err{std::string(kDateFormatText)};
    const std::uint64_t cutoff = day_start(*before);  // only days strictly earlier
    std::erase_if(passing, [&](const Record* r) { return r->startedAt >= cutoff; });
  }

  // Newest first; the days of one page are then runs of neighbours, and only the
  // records up to the first one past the page need a calendar look-up.
  std::sort(passing.begin(), passing.end(), [](const Record* a, const Record* b) { return a->startedAt > b->startedAt; });
  Json& list = out["days"];
  std::optional<Date> day;
  std::uint64_t count = 0, seconds = 0;
  auto flush = [&] {
    if (day) list.push_back(Json{{"date", format_date(*day)}, {"count", count}, {"effectiveSeconds", seconds}});
  };
  for (const Record* r : passing) {
    auto d = local_date(r->startedAt);
    if (!d) continue;  // a start no local date can hold belongs to no day
    // On the first record `day` is still empty and differs from any date, so a run opens while
    // `flush` writes nothing.
    if (d != day) {
      flush();
      // Reached only when a record of a further day exists, so `hasMore` is exact. With sessions
      // on May 9 down to May 1, the record of May 2 flushes May 3 as the seventh day and the
      // cursor names May 3; the next page takes what is strictly earlier.
      if (list.size() == kDaysPageSize) {
        out["hasMore"] = true;
        out["nextCursor"] = std::to_string(archive.revision) + "|" + list.back()["date"].get<std::string>();
        return out;
      }
      day = d;
      count = seconds = 0;
    }
    ++count;
    seconds = sat_add(seconds, r->effectiveSeconds);
  }
  // The last run has no following record to close it. With exactly seven days the seventh is
  // written here, and no cursor is made.
  flush();
  return out;
}

Result<Json> sessions(const Archive& archive, const Date& day, const Filter& filter,
                      const std::optional<std::string>& cursor) {
  const Window window = window_of(filter);
  const DaySpan span = day_span(day);
  std::vector<const Record*> on_day;
  for (const Record* r : unique_history(archive)) {
    if (passes(filter, window, *r) && span.contains(r->startedAt)) on_day.push_back(r);
  }
  // The sort and the cursor search must share this order, or pages would skip or repeat records.
  // The sessionId settles equal starts, and ids are unique here, so the order is total.
  auto comes_before = [](std::uint64_t a_start, std::string_view a_id, std::uint64_t b_start, std::string_view b_id) {
    return a_start != b_start ? a_start > b_start : a_id < b_id;
  };
  std::sort(on_day.begin(), on_day.end(), [&](const Record* a, const Record* b) {
    return comes_before(a->startedAt, a->sessionId, b->startedAt, b->sessionId);
  });

  Json out{{"sessions", Json::array()}, {"nextCursor", nullptr}, {"hasMore", false},
           {"revision", archive.revision}, {"stale", false}};

  auto it = on_day.begin();
  if (cursor) {
    auto parts = split_bars(*cursor);
    if (parts.size() != 3) return Err{std::string(kInvalidSessionCursorText)};
    auto revision = parse_decimal(parts[0]);
    if (!revision || *revision != archive.revision) {
      out["stale"] = true;
      return out;
    }
    auto started = parse_decimal(parts[1]);
    if (!started) return Err{std::string(kInvalidSessionCursorText)};
    // Finds the first record that sorts strictly after the cursor. For a cursor at 09:00 with id
    // "a", a later start and "a" itself are skipped and "b" at 09:00 comes next. The cursor's own
    // record need not be in the list.
    it = std::partition_point(on_day.begin(), on_day.end(), [&](const Record* r) {
      return !comes_before(*started, parts[2], r->startedAt, r->sessionId);
    });
  }

  Json& list = out["sessions"];
  const Record* last = nullptr;
  for (; it != on_day.end() && list.size() < kSessionsPageSize; ++it) {
    last = *it;
    list.push_back(Json{{"sessionId", last->sessionId},
                        {"activityId", last->activityId},
                        {"startedAt", last->startedAt},
                        {"endedAt", last->endedAt},
                        {"effectiveSeconds", last->effectiveSeconds},
                        {"endReason", last->endReason}});
  }
  if (it != on_day.end()) {
    out["hasMore"] = true;
    // `last` is set here: records can remain only if the loop stopped on a full page.
    out["nextCursor"] = std::to_string(archive.revision) + "|" + std::to_string(last->startedAt) + "|" + last->sessionId;
  }
  return out;
}

Result<Json> detail(const Archive& archive, std::string_view sessionId) {
  // Searches the raw history, yet finds the same record that `unique_history` keeps, since both
  // take the first.
  for (const Record& r : archive.history) {
    if (r.sessionId == sessionId) return companionship::to_json(r);
  }
  return Err{std::string(kRecordNotFoundText)};
}

}  // namespace lumo::companion_query
