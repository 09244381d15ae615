/*
 * Answers affinity queries by scanning one archive snapshot and building JSON, with no state kept
 * between calls. The page and the paged list share one path: settlements that added points are
 * joined to their session records, sorted newest first and then turned into JSON. Paging rebuilds
 * that list for every call and uses a plain offset as cursor, so a cursor only keeps its place
 * while the list is unchanged. The returned revision lets a caller notice that the archive moved
 * on.
 */
#include "core/affinity/affinity_query.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/affinity_history/history.h"
#include "core/companion_query/query_text.h"
#include "core/companionship/archive_json.h"
#include "core/companionship/settlement.h"
#include "core/platform/local_time.h"

namespace lumo::affinity {
namespace {

using companionship::Archive;
using companionship::Record;
using companionship::SessionSettlement;

// Adds without wrapping. The test subtracts from the maximum because a + b could itself overflow.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Borrowed pointers into the archive, valid only while it lives and its vectors are not changed.
struct Entry {
  const SessionSettlement* settlement;
  const Record* record;
};

std::vector<Entry> affinity_entries(const Archive& archive) {
  std::unordered_map<std::string_view, const Record*> first_record;
  first_record.reserve(archive.history.size());
  // emplace leaves an existing key alone, so the first record of a repeated sessionId wins. The
  // keys are views of the archive's own strings.
  for (const Record& r : archive.history) first_record.emplace(r.sessionId, &r);

  std::vector<Entry> out;
  for (const SessionSettlement& s : archive.settlements) {
    if (s.actualDelta == 0) continue;
    auto rec = first_record.find(s.sessionId);
    if (rec != first_record.end()) out.push_back({&s, rec->second});
  }
  // Stable, so settlements with equal times keep their archive order and pages cut from separate
  // calls agree.
  std::stable_sort(out.begin(), out.end(),
                   [](const Entry& a, const Entry& b) { return a.settlement->settledAt > b.settlement->settledAt; });
  return out;
}

Json entry_json(const Entry& e) { return affinity_history::entry_json(*e.settlement, *e.record); }

}  // namespace

Json overview(const Archive& archive, std::uint64_t now, bool every_pet) {
  const std::string today = local_day(now);
  std::uint64_t awarded = 0;
  // Several rows can match, one per pet when every_pet is set, so they are summed.
  for (const auto& l : archive.dailyLedger) {
    if (l.profileId == archive.profileId && (every_pet || l.petId == "default") && l.rewardDay == today)
      awarded = sat_add(awarded, l.awardedPoints);
  }
  const std::uint64_t total = archive.growth.totalAffinity;
  const auto level = companionship::level_lookup(archive.affinityRule.levels, total);
  return Json{{"rule", companionship::to_json(archive.affinityRule)},
              {"totalAffinity", total},
              {"todayAwarded", awarded},
              {"revision", archive.revision},
              {"currentLevel", level.level},
              {"levelLower", level.lower},
              {"levelUpper", level.upper ? Json(*level.upper) : Json(nullptr)}};
}

Json page_data(const Archive& archive, std::uint64_t now) {
  Json list = Json::array();
  for (const Entry& e : affinity_entries(archive)) list.push_back(entry_json(e));
  return Json{{"overview", overview(archive, now, true)}, {"entries", std::move(list)}};
}

Result<Json> entries(const Archive& archive, std::optional<std::uint64_t> limit,
                     const std::optional<std::string>& cursor) {
  const std::uint64_t take = std::clamp<std::uint64_t>(limit.value_or(kDefaultLimit), 1, kMaxLimit);
  std::uint64_t offset = 0;
  if (cursor) {
    auto parsed = companion_query::parse_decimal(*cursor);
    if (!parsed) return Err{std::string(kInvalidEntriesCursorText)};
    offset = *parsed;
  }
  const std::vector<Entry> all = affinity_entries(archive);
  // Saturates so that a huge cursor gives an empty last page. With plain addition, the largest
  // offset plus 10 would wrap to 9 and report more entries.
  const std::uint64_t end = sat_add(offset, take);
  Json list = Json::array();
  for (std::uint64_t i = offset; i < end && i < all.size(); ++i) list.push_back(entry_json(all[i]));
  // end is also the next offset. With 60 entries, offset 55 and limit 4 give cursor 59, while
  // limit 5 reaches 60 and ends the list.
  const bool more = end < all.size();
  return Json{{"entries", std::move(list)},
              {"nextCursor", more ? Json(std::to_string(end)) : Json(nullptr)},
              {"hasMore", more},
              {"revision", archive.revision}};
}

// Searches the settlements directly, so unlike the lists it also finds those worth 0 points or
// without a session record.
Json settlement(const Archive& archive, std::string_view sessionId) {
  for (const SessionSettlement& s : archive.settlements) {
    if (s.sessionId == sessionId) return companionship::to_json(s);
  }
  return nullptr;
}

}  // namespace lumo::affinity
