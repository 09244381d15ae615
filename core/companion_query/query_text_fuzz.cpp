// libFuzzer target for the texts the statistics pages send: dates, decimal numbers
// and the two paged-list cursors. Checks that accepted texts mean what they say and
// that no input makes a list query misbehave.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/companion_query/companion_query.h"
#include "core/companion_query/query_text.h"

using namespace lumo;
using namespace lumo::companion_query;

namespace {

const companionship::Archive& sample_archive() {
  static const companionship::Archive archive = [] {
    companionship::Archive a;
    a.profileId = "profile";
    a.revision = 42;
    for (std::uint64_t i = 0; i < 30; ++i) {
      companionship::Record r;
      r.sessionId = "s" + std::to_string(i % 25);
      r.activityId = i % 2 ? "work" : "game";
      r.startedAt = 1'714'500'000'000 + i * 21'600'000;  // four a day from 2024-04-30
      r.endedAt = r.startedAt + 1'800'000;
      r.effectiveSeconds = 1800;
      r.activeIntervals = {{r.startedAt, r.endedAt}};
      a.history.push_back(r);
    }
    return a;
  }();
  return archive;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto d = parse_date(text)) {
    check(d->month >= 1 && d->month <= 12 && d->day >= 1 && d->day <= 31);
    check(parse_date(format_date(*d)) == d);
  }
  if (auto v = parse_decimal(text)) {
    std::string digits = text[0] == '+' ? text.substr(1) : text;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    check(std::to_string(*v) == digits);
  }

  const auto& archive = sample_archive();
  if (auto r = days(archive, Filter{}, text); r && !(*r)["stale"].get<bool>()) {
    check((*r)["days"].size() <= kDaysPageSize);
  }
  Filter bounded{std::string("work"), Date{2024, 5, 1}, Date{2024, 5, 3}};
  if (auto r = sessions(archive, Date{2024, 5, 2}, bounded, text); r && !(*r)["stale"].get<bool>()) {
    check((*r)["sessions"].size() <= kSessionsPageSize);
  }
  // The prefix names this archive's revision, so the rest of the text gets read.
  (void)days(archive, Filter{}, "42|" + text);
  (void)sessions(archive, Date{2024, 5, 2}, Filter{}, "42|" + text);
  return 0;
}
