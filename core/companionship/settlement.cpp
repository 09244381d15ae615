/*
 * Converts a session's active intervals into affinity points in two separate steps, deciding and
 * applying. settle() derives whole points from effectiveSeconds, has place_points() date them by
 * local day, trims each day by what the ledger already holds, and reads level data off the old and
 * new totals. apply_settlement() then copies those decisions into the archive. Sessions affect
 * each other through the ledger and the total, so each settlement has to be applied before the
 * next is computed.
 */
#include "core/companionship/settlement.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "core/platform/local_time.h"
#include "core/platform/uuid.h"

namespace lumo::companionship {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Clamping keeps a huge second count from wrapping into a small millisecond budget.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return (b != 0 && a > kMax / b) ? kMax : a * b; }
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Walks the intervals in start order and counts, per local day, the points whose
// last counted millisecond falls on it. Exact to the millisecond.
Result<std::map<std::string, std::uint64_t>> place_points(std::vector<ActiveInterval> intervals,
                                                          std::uint64_t budget, std::uint64_t unit) {
  // In start order, comparing with the previous end is enough to find an overlap.
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const ActiveInterval& a, const ActiveInterval& b) { return a.startedAt < b.startedAt; });
  std::map<std::string, std::uint64_t> days;
  // `partial` carries over between intervals, so a point may begin before a pause and complete
  // after it.
  std::uint64_t consumed = 0, partial = 0, previous_end = 0;
  for (const auto& interval : intervals) {
    if (consumed == budget) break;
    // Touching intervals pass. This runs before the empty check, so an empty interval starting
    // inside the previous one is still an error.
    if (interval.startedAt < previous_end) return Err{std::string(kOverlappingIntervalsText)};
    if (interval.startedAt >= interval.endedAt) continue;
    previous_end = interval.endedAt;
    std::uint64_t rest = std::min(interval.endedAt - interval.startedAt, budget - consumed);
    std::uint64_t at = interval.startedAt;
    while (rest > 0) {
      // Stops at the end of the counted time or of the current point: with unit 300000 and partial
      // 240000, at most 60000 is taken.
      std::uint64_t step = std::min(rest, unit - partial);
      partial += step;
      consumed += step;
      at += step;
      rest -= step;
      if (partial == unit) {
        // `at` is already past the step, so a point completing exactly at midnight goes to the new
        // day.
        ++days[local_day(at)];
        partial = 0;
      }
    }
  }
  // Too little interval time is an error; time beyond the budget is ignored.
  if (consumed < budget) return Err{std::string(kMissingIntervalsText)};
  return days;
}

std::vector<SettlementProgress> progress_stages(const std::vector<AffinityLevel>& levels, std::uint64_t before,
                                                std::uint64_t after) {
  std::vector<SettlementProgress> stages;
  std::uint64_t from = before;
  for (;;) {
    LevelInfo info = level_lookup(levels, from);
    if (!info.upper) {
      stages.push_back({info.level, info.lower, std::nullopt, from, after});
      return stages;
    }
    std::uint64_t upper = *info.upper;
    stages.push_back({info.level, info.lower, upper, from, std::min(after, upper)});
    // Landing exactly on the bound opens one more, zero-length stage, so the last stage is the
    // level reached: 19 to 20 with a bound at 20 gives 19-20 and 20-20.
    if (after < upper) return stages;
    from = upper;  // upper > from, so the walk always moves up
  }
}

}  // namespace

LevelInfo level_lookup(const std::vector<AffinityLevel>& levels, std::uint64_t total) {
  std::vector<AffinityLevel> sorted = levels;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AffinityLevel& a, const AffinityLevel& b) { return a.requiredTotal < b.requiredTotal; });
  LevelInfo info;
  // Scanning from the top finds the highest threshold reached; among equal thresholds the one
  // listed last wins.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if (it->requiredTotal <= total) {
      info.level = it->level;
      info.lower = it->requiredTotal;
      break;
    }
  }
  for (const auto& l : sorted) {
    // `lower` is the largest threshold within the total, so the next one above it also exceeds the
    // total. progress_stages() needs that to advance.
    if (l.requiredTotal > info.lower) {
      info.upper = l.requiredTotal;
      break;
    }
  }
  return info;
}

Result<SessionSettlement> settle(const Archive& archive, const Record& record, std::uint64_t now) {
  const AffinityRule& rule = archive.affinityRule;
  SessionSettlement s;
  s.effectiveSeconds = record.effectiveSeconds;

  // The start time decides, so a session begun before effectiveAt earns nothing even if it ends
  // later. A zero secondsPerPoint is an error only once the rule applies.
  if (!rule.enabled || record.startedAt < rule.effectiveAt) {
    s.resultReason = "rule_disabled";
  } else if (rule.secondsPerPoint == 0) {
    return Err{std::string(kZeroSecondsPerPointText)};
  } else if (record.effectiveSeconds < rule.secondsPerPoint) {
    s.discardedSeconds = record.effectiveSeconds;
    s.resultReason = "insufficient_duration";
  } else {
    s.basePoints = record.effectiveSeconds / rule.secondsPerPoint;
    s.discardedSeconds = record.effectiveSeconds % rule.secondsPerPoint;
    auto days = place_points(record.activeIntervals, sat_mul(record.effectiveSeconds, 1000),
                             sat_mul(rule.secondsPerPoint, 1000));
    if (!days) return std::move(days).take_error();
    std::uint64_t placed = 0;
    for (const auto& [day, count] : *days) placed += count;
    // The two counts can differ when sat_mul() clamped a value.
    if (placed != s.basePoints) return Err{std::string(kPlacementMismatchText)};

    for (const auto& [day, candidate] : *days) {
      std::uint64_t already = 0;
      for (const auto& e : archive.dailyLedger) {
        if (e.profileId == archive.profileId && e.petId == record.petId && e.rewardDay == day) {
          already = sat_add(already, e.awardedPoints);
        }
      }
      // A cap below what was already awarded gives no room instead of wrapping. With cap 36 and 30
      // used, 10 candidates yield 6 awarded and 4 lost.
      std::uint64_t room = rule.dailyCap > already ? rule.dailyCap - already : 0;
      std::uint64_t awarded = std::min(room, candidate);
      s.dayAllocations.push_back({day, candidate, awarded, candidate - awarded});
      s.actualDelta += awarded;  // at most basePoints, so no overflow
    }
    s.resultReason = s.actualDelta > 0 ? "awarded" : "daily_cap";
  }

  // Sessions that earn nothing also get totals, a level and an id.
  s.beforeTotal = archive.growth.totalAffinity;
  if (s.actualDelta > kMax - s.beforeTotal) return Err{std::string(kTotalOverflowText)};
  s.afterTotal = s.beforeTotal + s.actualDelta;
  LevelInfo reached = level_lookup(rule.levels, s.afterTotal);
  s.currentLevel = reached.level;
  s.levelLower = reached.lower;
  s.levelUpper = reached.upper;
  s.progressStages = progress_stages(rule.levels, s.beforeTotal, s.afterTotal);

  s.settlementId = new_uuid_v4();
  s.profileId = archive.profileId;
  s.petId = record.petId;
  s.sessionId = record.sessionId;
  s.ruleVersion = rule.version;
  s.settledAt = now;
  s.timeZone = time_zone_text(now);
  return s;
}

Status apply_settlement(Archive& archive, const SessionSettlement& settlement) {
  // Working on a copy means an overflow on a later day leaves no earlier day half-applied.
  std::vector<DailyLedger> ledger = archive.dailyLedger;
  for (const auto& day : settlement.dayAllocations) {
    if (day.awardedPoints == 0) continue;
    auto entry = std::find_if(ledger.begin(), ledger.end(), [&](const DailyLedger& e) {
      return e.profileId == settlement.profileId && e.petId == settlement.petId && e.rewardDay == day.rewardDay;
    });
    if (entry == ledger.end()) {
      ledger.push_back({settlement.profileId, settlement.petId, day.rewardDay, day.awardedPoints});
    } else if (entry->awardedPoints > kMax - day.awardedPoints) {
      return Err{std::string(kLedgerOverflowText)};
    } else {
      entry->awardedPoints += day.awardedPoints;
    }
  }
  archive.dailyLedger = std::move(ledger);
  // The total is replaced, not added to, so the settlement must come from this archive's current
  // total.
  archive.growth.totalAffinity = settlement.afterTotal;
  archive.settlements.push_back(settlement);
  return Ok();
}

}  // namespace lumo::companionship
