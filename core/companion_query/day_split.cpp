#include "core/companion_query/day_split.h"

namespace lumo::companion_query {
namespace {

// An instant that cannot be placed lies beyond every date, which keeps the
// bisection moving towards earlier instants.
bool on_or_after(std::uint64_t t, const Date& day) {
  auto d = local_date(t);
  return !d || *d >= day;
}

}  // namespace

std::uint64_t day_start(const Date& day) {
  if (on_or_after(0, day)) return 0;
  if (!on_or_after(UINT64_MAX, day)) return UINT64_MAX;
  // Invariant: lo is before `day`, hi is on or after it.
  std::uint64_t lo = 0, hi = UINT64_MAX;
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (on_or_after(mid, day)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

DaySpan day_span(const Date& day) { return {day_start(day), day_start(next_day(day))}; }

}  // namespace lumo::companion_query
