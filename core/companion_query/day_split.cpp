#include "core/companion_query/day_split.h"

namespace lumo::companion_query {

std::uint64_t first_instant_off_day(std::uint64_t lo, std::uint64_t hi, const Date& day) {
  // Invariant: lo is on `day`, hi is not. An instant that cannot be placed counts as
  // "not on day", which keeps the walk moving.
  while (hi - lo > 1) {
    std::uint64_t mid = lo + (hi - lo) / 2;
    auto d = local_date(mid);
    if (d && *d == day) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

}  // namespace lumo::companion_query
