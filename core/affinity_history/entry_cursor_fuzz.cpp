// libFuzzer target for the affinity page's cursors and dates: the JSON entry cursor
// and day-list cursor of affinity_history and the offset cursor of affinity_entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/affinity/affinity_query.h"
#include "core/affinity_history/history.h"

using namespace lumo;

namespace {

// Built once on first use and shared by all runs. The 40 sessions start three hours apart, and
// their deltas cycle through 1, 2 and 3, so none is dropped for adding nothing.
const companionship::Archive& sample_archive() {
  static const companionship::Archive archive = [] {
    companionship::Archive a;
    a.profileId = "profile";
    a.revision = 9;
    for (std::uint64_t i = 0; i < 40; ++i) {
      companionship::Record r;
      r.sessionId = "s" + std::to_string(i);
      r.activityId = "work";
      r.petId = "default";
      r.startedAt = 1'714'500'000'000 + i * 10'800'000;
      r.endedAt = r.startedAt + 1'800'000;
      a.history.push_back(r);
      companionship::SessionSettlement s;
      s.profileId = "profile";
      s.petId = "default";
      s.sessionId = r.sessionId;
      s.actualDelta = 1 + i % 3;
      s.settledAt = r.endedAt - (i % 4 == 0 ? 1'800'000 : 0);  // some share an instant
      a.settlements.push_back(s);
    }
    return a;
  }();
  return archive;
}

// Traps so that the fuzzer reports the input as a crash; unlike assert, it also works when NDEBUG
// is defined.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // An accepted cursor must give the same pair after being written in the form that history emits
  // and parsed again, whatever spacing the input had.
  if (auto c = affinity_history::parse_entry_cursor(text)) {
    const std::string again = Json::array({c->first, c->second}).dump();
    check(affinity_history::parse_entry_cursor(again) == c);
  }

  const auto& archive = sample_archive();
  // Without a day the text is read as a date cursor, with a day as an entry cursor. An error is a
  // valid outcome; only successful answers have their page sizes checked.
  for (const char* day : {static_cast<const char*>(nullptr), "2024-05-01", "2024-05-02"}) {
    affinity_history::Query q;
    q.cursor = text;
    if (day) q.day = day;
    if (auto r = affinity_history::history(archive, q)) {
      check((*r)["days"].size() <= affinity_history::kDaysPageSize);
      check((*r)["entries"].size() <= affinity_history::kEntriesPageSize);
    }
  }
  // The same text in both bounds lets a valid date pass the order check and reach the filter.
  affinity_history::Query dates;
  dates.from = text;
  dates.to = text;
  (void)affinity_history::history(archive, dates);
  (void)affinity_history::read_query(Json::parse(text, nullptr, false));

  if (auto r = affinity::entries(archive, std::nullopt, text)) {
    check((*r)["entries"].size() <= affinity::kDefaultLimit);
  }
  return 0;
}
