#pragma once
// Where local days begin and end. A day's span is found by bisection over instants
// on the C library's local dates: it starts at the first millisecond whose local date
// is that day (or later) and ends at the first millisecond of the next day, so days
// shortened or lengthened by daylight-saving changes get exactly their own
// milliseconds, and so does a day that begins at 01:00 because midnight was skipped.
//
// Local dates are taken to move only forward with time, which the bisection relies on.
// Any thread (reads the C library's zone, see core/platform/local_time.h).

#include <algorithm>
#include <cstdint>

#include "core/companion_query/query_text.h"

namespace lumo::companion_query {

// The instants [start, end) whose local date is one day.
struct DaySpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool contains(std::uint64_t t) const { return start <= t && t < end; }
  // Milliseconds of [from, to) inside the span.
  std::uint64_t overlap(std::uint64_t from, std::uint64_t to) const {
    const std::uint64_t lo = std::max(from, start), hi = std::min(to, end);
    return lo < hi ? hi - lo : 0;
  }
};

// The first instant whose local date is `day` or later; 0 when instant 0 is already
// there, the largest u64 when no instant reaches it. About 64 local-date look-ups.
std::uint64_t day_start(const Date& day);

// [day_start(day), day_start(next_day(day))).
DaySpan day_span(const Date& day);

}  // namespace lumo::companion_query
