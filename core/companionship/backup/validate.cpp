/*
 * Decides whether the settings and the archive of a backup are consistent, changing neither and
 * answering with the first rule broken. The settings check covers shapes and allowed values. The
 * archive check builds on its own earlier steps: history records are indexed first, the current
 * session and the settlements are compared with that index, and the points gathered per pet and
 * day are finally compared with the daily ledger. Reordering these steps would leave later ones
 * without their data.
 */
#include "core/companionship/backup/validate.h"

#include <array>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace lumo::backup {
namespace {

using companionship::ActiveInterval;
using companionship::Archive;

// The upper bound holds for finished records and the current session, the lower one for the
// current session only.
constexpr std::uint64_t kMaxTargetSeconds = 89700;
constexpr std::uint64_t kMinTargetSeconds = 300;

Status fail(std::string_view text) { return Err{std::string(text)}; }

// Returns true when the sum does not fit. The inputs are passed by value, so `out` may be the same
// variable as one of them, as in the running sums below.
bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return __builtin_add_overflow(a, b, &out); }

// ---- ui section ----

// A page's date value: a non-negative whole number of milliseconds it can hold. Read
// as strictly as the archive's own instants (no fractions, no exponents, no text).
bool page_instant(const Json& v) { return v.is_number_unsigned() && v.get<std::uint64_t>() <= kMaxPageInstant; }

bool reminder_status(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s == "pending" || s == "done" || s == "missed";
}

// True for any string, including an empty one. Callers first make sure that the item is an object.
bool text_field(const Json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string();
}

// An absent list is no error: the answer is Ok with `out` null. `out` is reset first because
// validate_ui reuses one pointer for both lists. It points into `ui` and is valid only while that
// value is.
Status list_shape(const Json& ui, const char* key, const Json*& out) {
  out = nullptr;
  auto it = ui.find(key);
  if (it == ui.end()) return Ok();
  if (!it->is_array()) return Err{std::string(key) + " 必须是列表"};
  if (it->size() > kMaxListItems) return fail("设置列表过大");
  out = &*it;
  return Ok();
}

// Ids must be non-empty and unique within the list. Fields other than the four checked here are
// ignored. The reserve is bounded because list_shape has already limited the list's size.
Status check_reminders(const Json& list) {
  std::unordered_set<std::string> seen;
  seen.reserve(list.size());
  for (const Json& item : list) {
    if (!item.is_object()) return fail("提醒 ID 无效");
    auto id = item.find("id");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return fail("提醒 ID 无效");
    constexpr std::string_view bad = "提醒数据或重复 ID 无效";
    if (!seen.insert(id->get_ref<const std::string&>()).second) return fail(bad);
    if (!text_field(item, "text")) return fail(bad);
    auto at = item.find("at");
    if (at == item.end() || !page_instant(*at)) return fail(bad);
    auto status = item.find("status");
    if (status == item.end() || !reminder_status(*status)) return fail(bad);
  }
  return Ok();
}

// Unlike reminders, favorites may repeat, and empty names or paths pass.
Status check_favorites(const Json& list) {
  for (const Json& item : list) {
    if (!item.is_object() || !text_field(item, "name") || !text_field(item, "path")) return fail("常用项目格式错误");
  }
  return Ok();
}

// ---- archive ----

// Intervals in time order inside [from, until]: each non-empty and starting no
// earlier than the previous end. `sum` receives their total length.
Status check_intervals(const std::vector<ActiveInterval>& list, std::uint64_t from, std::uint64_t until,
                       std::uint64_t& sum) {
  sum = 0;
  // Starting from `from` lets one comparison cover both the lower bound and the overlap with the
  // interval before.
  std::uint64_t previous_end = from;
  for (const auto& i : list) {
    // Touching intervals pass: 0-40 then 40-100 is fine and sums to 100, while 0-40 then 39-100
    // fails. Refusing a start at or after the end also keeps the subtraction below from wrapping.
    if (i.startedAt < previous_end || i.startedAt >= i.endedAt || i.endedAt > until) return fail("有效时间区间重叠或越界");
    if (add_overflows(sum, i.endedAt - i.startedAt, sum)) return fail("有效时间溢出");
    previous_end = i.endedAt;
  }
  return Ok();
}

// "YYYY-MM-DD" naming a real calendar day.
bool valid_day(const std::string& day) {
  // The length test comes first, which makes the fixed positions read here and below valid.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  // Offset and length of the year, month and day digits.
  const std::array<std::pair<int, int>, 3> spans{{{0, 4}, {5, 2}, {8, 2}}};
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < spans[p].second; ++k) {
      char c = day[spans[p].first + k];
      if (c < '0' || c > '9') return false;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  int year = parts[0], month = parts[1], dom = parts[2];
  // The month has to be in range before it is used as an index into kDays.
  if (month < 1 || month > 12 || dom < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February 29 passes for 2024 and 2000 but not for 1900, which is divisible by 100 and not by
  // 400.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int limit = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return dom <= limit;
}

using DayKey = std::pair<std::string, std::string>;  // (petId, rewardDay)

}  // namespace

// Every section is optional here, so an empty object passes; read_backup demands all three for a
// full backup. Unknown sections and unknown preferences are refused.
Status validate_ui(const Json& ui) {
  if (!ui.is_object()) return fail("设置数据必须是对象");
  for (const auto& [key, value] : ui.items()) {
    if (key != "prefs" && key != "reminders" && key != "favorites") return fail("文件不包含受支持的用户数据");
  }
  if (auto prefs = ui.find("prefs"); prefs != ui.end()) {
    if (!prefs->is_object()) return fail("偏好设置格式错误");
    for (const auto& [key, value] : prefs->items()) {
      bool known = key == "autostart" || key == "clickThrough" || key == "alwaysOnTop";
      if (!known || !value.is_boolean()) return fail("偏好设置字段错误");
    }
  }
  const Json* list = nullptr;
  if (auto s = list_shape(ui, "reminders", list); !s) return s;
  if (list) {
    if (auto s = check_reminders(*list); !s) return s;
  }
  if (auto s = list_shape(ui, "favorites", list); !s) return s;
  if (list) {
    if (auto s = check_favorites(*list); !s) return s;
  }
  return Ok();
}

Status validate_archive(const Archive& a) {
  // An archive with a restore still waiting in pendingUi is refused, as is one with another schema
  // version or no profile.
  if (a.schemaVersion != companionship::kSchemaVersion || a.profileId.empty() || a.pendingUi)
    return fail(kUnsupportedArchiveText);
  // From 2^53 on, a double can no longer represent every whole number exactly.
  if (a.growth.totalAffinity >= (1ULL << 53)) return fail("亲密度数值超出可表示范围");
  if (a.affinityRule.secondsPerPoint == 0) return fail("亲密度计分单位不能为零");
  {
    // Level numbers and thresholds must each be unique; their order is not checked.
    std::set<std::uint8_t> levels;
    std::set<std::uint64_t> thresholds;
    for (const auto& l : a.affinityRule.levels) {
      if (!levels.insert(l.level).second || !thresholds.insert(l.requiredTotal).second)
        return fail("等级配置包含重复项");
    }
  }

  // Records, indexed by sessionId for the settlements below.
  std::map<std::string_view, const companionship::Record*> records;
  // The index keeps views and pointers into a.history, which stays unchanged during the check.
  // Looking up the id before adding it catches duplicates.
  for (const auto& r : a.history) {
    bool ok = !r.sessionId.empty() && !r.petId.empty() && !records.contains(r.sessionId) && r.startedAt <= r.endedAt &&
              r.endedAt <= kMaxArchiveInstant && r.effectiveSeconds <= r.targetSeconds &&
              r.targetSeconds <= kMaxTargetSeconds && companionship::is_activity_id(r.activityId);
    if (!ok) return fail("陪伴记录 ID、时长或活动无效");
    records.emplace(r.sessionId, &r);
    std::uint64_t sum = 0;
    if (auto s = check_intervals(r.activeIntervals, r.startedAt, r.endedAt, sum); !s) return s;
    // Whole seconds are compared, rounded down: 60999 ms matches 60. A record without intervals
    // skips this test.
    if (!r.activeIntervals.empty() && sum / 1000 != r.effectiveSeconds) return fail("陪伴有效区间与时长不一致");
  }

  if (a.current) {
    const auto& c = *a.current;
    constexpr std::string_view bad = "未结束会话或检查点无效";
    // An unfinished session may not share its id with a finished record. The target's upper bound
    // is tested before the multiplication by 1000, which therefore cannot overflow.
    bool ok = !c.sessionId.empty() && !records.contains(c.sessionId) && !c.petId.empty() &&
              c.targetSeconds >= kMinTargetSeconds && c.targetSeconds <= kMaxTargetSeconds &&
              c.activeMs <= c.targetSeconds * 1000 && c.startedAt <= c.checkpointAt &&
              c.checkpointAt <= kMaxArchiveInstant && companionship::is_activity_id(c.activityId);
    if (!ok) return fail(bad);
    std::uint64_t sum = 0;
    if (auto s = check_intervals(c.activeIntervals, c.startedAt, c.checkpointAt, sum); !s) return s;
    // Here the match is exact to the millisecond, and a session without intervals must have
    // activeMs 0.
    if (sum != c.activeMs) return fail(bad);
  }

  // The key needs no profile because every settlement and ledger entry is required to carry the
  // archive's own.
  std::map<DayKey, std::uint64_t> awarded_by_day;
  std::set<std::string_view> settlement_ids, settled_sessions;
  const companionship::SessionSettlement* previous = nullptr;
  for (const auto& s : a.settlements) {
    auto rec = records.find(s.sessionId);
    if (rec == records.end()) return fail("结算缺少关联陪伴记录");
    const auto& r = *rec->second;
    std::uint64_t after = 0;
    // The order of the terms matters: `after` is filled by add_overflows before it is compared.
    // Settlements form a chain: one going from 10 by 5 must end at 15, and the next must begin at
    // 15. The first may begin at any total.
    bool ok = !s.settlementId.empty() && settlement_ids.insert(s.settlementId).second &&
              settled_sessions.insert(s.sessionId).second && s.profileId == a.profileId && s.petId == r.petId &&
              s.effectiveSeconds == r.effectiveSeconds && s.settledAt <= kMaxArchiveInstant &&
              s.actualDelta <= s.basePoints && !add_overflows(s.beforeTotal, s.actualDelta, after) &&
              after == s.afterTotal && (!previous || s.beforeTotal == previous->afterTotal);
    if (!ok) return fail("结算重复、关联错误或成长余额不连续");

    // A day may appear once per settlement, but several settlements can add to the same day.
    std::set<std::string_view> days;
    std::uint64_t awarded_sum = 0, candidate_sum = 0;
    for (const auto& d : s.dayAllocations) {
      std::uint64_t candidate = 0;
      // Awarded and capped points make up the candidates: 3 awarded and 2 capped require 5.
      if (!valid_day(d.rewardDay) || !days.insert(d.rewardDay).second ||
          add_overflows(d.awardedPoints, d.cappedPoints, candidate) || candidate != d.candidatePoints)
        return fail("结算日期分配无效");
      if (add_overflows(awarded_sum, d.awardedPoints, awarded_sum) ||
          add_overflows(candidate_sum, d.candidatePoints, candidate_sum))
        return fail("结算溢出");
      auto& day_total = awarded_by_day[{s.petId, d.rewardDay}];
      if (add_overflows(day_total, d.awardedPoints, day_total)) return fail("账本溢出");
    }
    if (awarded_sum != s.actualDelta || candidate_sum != s.basePoints) return fail("结算与日期分配不一致");
    previous = &s;
  }
  // Without settlements there is no chain to compare, so the total is accepted as it stands.
  if (previous && previous->afterTotal != a.growth.totalAffinity) return fail("累计亲密度与结算不一致");

  std::set<DayKey> ledger_days;
  // A first pass over the ledger settles profile and uniqueness, so the second only has to compare
  // amounts.
  for (const auto& e : a.dailyLedger) {
    if (e.profileId != a.profileId || !ledger_days.insert({e.petId, e.rewardDay}).second)
      return fail("每日账本重复或档案不匹配");
  }
  // Each entry must match its day's allocations (a day without any counts as 0). A
  // day that received points but has no entry passes: an archive without a ledger
  // reads as having an empty one.
  for (const auto& e : a.dailyLedger) {
    auto it = awarded_by_day.find({e.petId, e.rewardDay});
    if ((it == awarded_by_day.end() ? 0 : it->second) != e.awardedPoints) return fail("每日额度账本与结算不一致");
  }
  return Ok();
}

}  // namespace lumo::backup
