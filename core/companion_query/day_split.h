#pragma once
// Placing counted time on local days. A span of milliseconds is cut where the local
// day changes, at the first millisecond whose local day differs from the one before
// it, found by bisection over the C library's local time; so a day shortened or
// lengthened by a daylight-saving change gets exactly its own milliseconds.
//
// Any thread (reads the C library's zone, see core/platform/local_time.h).

#include <cstdint>

#include "core/companion_query/query_text.h"

namespace lumo::companion_query {

// The first instant in (lo, hi] whose local date is not `day`, given that lo falls
// on `day` and hi does not.
std::uint64_t first_instant_off_day(std::uint64_t lo, std::uint64_t hi, const Date& day);

// Calls add(date, ms) for each run of [start, end) that falls on one local day, in
// time order; the runs add up to end - start. Returns false, after adding what it
// could place, when an instant cannot be turned into a local date.
template <class Add>
bool split_by_local_day(std::uint64_t start, std::uint64_t end, Add&& add) {
  if (start >= end) return true;
  auto last = local_date(end - 1);
  if (!last) return false;
  std::uint64_t at = start;
  while (at < end) {
    auto day = local_date(at);
    if (!day) return false;
    if (*day == *last) {
      add(*day, end - at);
      return true;
    }
    std::uint64_t next = first_instant_off_day(at, end - 1, *day);
    add(*day, next - at);
    at = next;
  }
  return true;
}

}  // namespace lumo::companion_query
