/*
 * Decodes affinity_history requests and answers them from one archive. The settlements are joined
 * to their session records, filtered and sorted newest first, then either grouped into days or cut
 * down to the entries of one day. Both modes return one page, with a cursor if more follows. The
 * revision is compared before a cursor is used, so a view begun on another revision gets a stale
 * answer instead of a page that doesn't fit the earlier ones.
 */
#include "core/affinity_history/history.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/companion_query/day_split.h"
#include "core/companionship/archive_json.h"

namespace lumo::affinity_history {
namespace {

using companion_query::Date;
using companion_query::kDateFormatText;
using companion_query::parse_date;
using companionship::Archive;
using companionship::Record;
using companionship::SessionSettlement;

// Stops at UINT64_MAX instead of wrapping; the subtraction in the test can't overflow itself.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

Err type_error(const char* key, const char* expected, const Json& found) {
  return Err{std::string("invalid args `request` for command `affinity_history`: `") + key + "` expected " +
             expected + ", found " + found.dump()};
}

// Keeps absent apart from malformed: no text succeeds with an empty optional, bad text is an
// error. Callers therefore test the result first and the optional inside it second.
Result<std::optional<Date>> optional_date(const std::optional<std::string>& text) {
  if (!text) return std::optional<Date>();
  auto date = parse_date(*text);
  if (!date) return Err{std::string(kDateFormatText)};
  return std::optional<Date>(*date);
}

// Both pointers refer into the archive given to history, so an Entry is valid only while that
// archive is unchanged.
struct Entry {
  const SessionSettlement* settlement;
  const Record* record;
};

// Entries newest first; equal instants by sessionId descending.
bool newer(std::uint64_t a_at, std::string_view a_id, std::uint64_t b_at, std::string_view b_id) {
  return a_at != b_at ? a_at > b_at : a_id > b_id;
}

}  // namespace

Result<Query> read_query(const Json& request) {
  Query q;
  if (!request.is_object()) return type_error("request", "an object", request);
  // Each key is paired with the address of the field it fills, so the text keys share one set of
  // checks. They are read in this order and the first wrong one is reported.
  for (auto [key, slot] : {std::pair{"from", &q.from}, std::pair{"to", &q.to}, std::pair{"day", &q.day},
                           std::pair{"cursor", &q.cursor}}) {
    auto it = request.find(key);
    if (it == request.end() || it->is_null()) continue;
    if (!it->is_string()) return type_error(key, "a string", *it);
    *slot = it->get<std::string>();
  }
  if (auto it = request.find("revision"); it != request.end() && !it->is_null()) {
    // Parsed JSON text 7 passes; -1 and 7.0 are other number kinds and are refused.
    if (!it->is_number_unsigned()) return type_error("revision", "an unsigned integer", *it);
    q.revision = it->get<std::uint64_t>();
  }
  return q;
}

Json entry_json(const SessionSettlement& settlement, const Record& record) {
  Json out = Json::object();
  out["settlement"] = companionship::to_json(settlement);  // moved in; a braced list would copy it
  out["activityId"] = record.activityId;
  out["startedAt"] = record.startedAt;
  out["endedAt"] = record.endedAt;
  return out;
}

std::optional<std::pair<std::uint64_t, std::string>> parse_entry_cursor(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  // Text that isn't JSON parses to a discarded value, which fails the array test. The kind checks
  // must come before get, which would convert -1 or 1.5 to a different number without complaint.
  if (!j.is_array() || j.size() != 2 || !j[0].is_number_unsigned() || !j[1].is_string()) return std::nullopt;
  return std::pair{j[0].get<std::uint64_t>(), j[1].get<std::string>()};
}

// The checks run in a fixed order: dates, then revision, then cursor. A malformed date is an error
// even in a stale view, while a malformed cursor there goes unnoticed.
Result<Json> history(const Archive& archive, const Query& query) {
  auto from = optional_date(query.from);
  if (!from) return std::move(from).take_error();
  auto to = optional_date(query.to);
  if (!to) return std::move(to).take_error();
  auto day = optional_date(query.day);
  if (!day) return std::move(day).take_error();
  if (*from && *to && **to < **from) return Err{std::string(kDateOrderText)};

  Json out{{"days", Json::array()}, {"entries", Json::array()}, {"totalCount", 0},
           {"nextCursor", nullptr},  {"revision", archive.revision}, {"stale", false}};
  if (query.revision && *query.revision != archive.revision) {
    out["stale"] = true;
    return out;
  }

  // The last record of each session id is the one a settlement is checked against;
  // `used` keeps a (pet, session) from counting twice (the pet must be the record's,
  // so the session id alone tells them apart).
  struct Joined {
    const Record* record;
    bool used = false;
  };
  // The keys are views of the ids inside archive.history, not copies.
  std::unordered_map<std::string_view, Joined> last_record;
  last_record.reserve(archive.history.size());
  for (const Record& r : archive.history) last_record.insert_or_assign(r.sessionId, Joined{&r});

  // Settled days are compared through the instants where the bounds begin, found
  // once, instead of a calendar look-up per settlement.
  const std::uint64_t lower = *from ? companion_query::day_start(**from) : 0;
  const bool bounded = to->has_value();
  // Exclusive, so the whole `to` day counts: to 2024-05-04 keeps every instant before the start of
  // 5 May, local time.
  const std::uint64_t upper = bounded ? companion_query::day_start(companion_query::next_day(**to)) : 0;

  std::vector<Entry> kept;
  for (const SessionSettlement& s : archive.settlements) {
    if (s.actualDelta == 0 || s.profileId != archive.profileId) continue;
    auto rec = last_record.find(s.sessionId);
    if (rec == last_record.end() || rec->second.record->petId != s.petId || rec->second.used) continue;
    // Marked before the date bounds are tested, so the first settlement that joins decides for its
    // session. A later duplicate can't stand in for one outside the bounds.
    rec->second.used = true;
    if (s.settledAt < lower || (bounded && s.settledAt >= upper)) continue;
    kept.push_back({&s, rec->second.record});
  }
  // Taken before the cursor and the day are applied, so the total covers the date bounds alone and
  // stays the same from page to page.
  out["totalCount"] = kept.size();

  // Newest first, equal instants by sessionId descending.
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
    return newer(a.settlement->settledAt, a.settlement->sessionId, b.settlement->settledAt, b.settlement->sessionId);
  });

  if (!*day) {
    if (query.cursor) {
      auto before = parse_date(*query.cursor);
      if (!before) return Err{std::string(kDateFormatText)};
      const std::uint64_t cutoff = companion_query::day_start(*before);  // only days strictly earlier
      std::erase_if(kept, [&](const Entry& e) { return e.settlement->settledAt >= cutoff; });
    }
    // The days of one page are runs of neighbours; only the entries up to the first
    // one past the page need a calendar look-up.
    Json& list = out["days"];
    std::optional<Date> current;
    std::uint64_t count = 0, points = 0;
    auto flush = [&] {
      if (current)
        list.push_back(Json{{"date", companion_query::format_date(*current)}, {"count", count}, {"points", points}});
    };
    for (const Entry& e : kept) {
      auto settled = companion_query::local_date(e.settlement->settledAt);
      if (!settled) return Err{std::string(kInvalidSettledAtText)};
      // The entries are sorted, so a new date means the previous day is complete. At the first
      // entry there is no current day and flush adds nothing.
      if (settled != current) {
        flush();
        // Reached only when an eighth day has turned up, so exactly seven days leave nextCursor
        // null. The cursor is the last listed date, and the next page takes the days before it.
        if (list.size() == kDaysPageSize) {
          out["nextCursor"] = list.back()["date"];
          return out;
        }
        current = settled;
        count = points = 0;
      }
      ++count;
      points = sat_add(points, e.settlement->actualDelta);
    }
    // No change of date follows the last day, so it is added here.
    flush();
    return out;
  }

  const companion_query::DaySpan span = companion_query::day_span(**day);
  // Sorted by instant, the entries of one day are neighbours. If the day has none, both iterators
  // are the end and the page is empty.
  auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) { return span.contains(e.settlement->settledAt); });
  auto on_day_end = std::find_if(it, kept.end(), [&](const Entry& e) { return !span.contains(e.settlement->settledAt); });
  if (query.cursor) {
    auto after = parse_entry_cursor(*query.cursor);
    if (!after) return Err{std::string(kInvalidEntryCursorText)};
    // Skips every entry up to and including the cursor's position by binary search, which relies
    // on the sort using the same order. With s3, s2, s1 and s0 at one instant and a cursor at s2,
    // the page continues at s1. The cursor's own entry needn't exist.
    it = std::partition_point(it, on_day_end, [&](const Entry& e) {
      return !newer(after->first, after->second, e.settlement->settledAt, e.settlement->sessionId);
    });
  }
  Json& list = out["entries"];
  const Entry* last = nullptr;
  for (; it != on_day_end && list.size() < kEntriesPageSize; ++it) {
    last = &*it;
    list.push_back(entry_json(*last->settlement, *last->record));
  }
  // Entries can be left over only after the loop has filled a page, so last is not null here.
  if (it != on_day_end)
    out["nextCursor"] = Json::array({last->settlement->settledAt, last->settlement->sessionId}).dump();
  return out;
}

}  // namespace lumo::affinity_history
