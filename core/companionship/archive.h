#pragma once
// The companionship archive: the one document that holds the session in progress,
// the finished sessions, their affinity settlements, the running total, the scoring
// rule, the per-day award ledger, the change counter and the pending-restore marker.
//
// Plain values; no invariants are enforced by the types. Instants are epoch
// milliseconds, durations ending in Ms are milliseconds, in Seconds whole seconds.
// archive_schema.h states the JSON form; archive_json.h reads and writes it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace lumo::companionship {

inline constexpr std::uint32_t kSchemaVersion = 1;

// The activities a session keeps company in, and the ways a session ends.
inline constexpr std::array<std::string_view, 4> kActivityIds = {"work", "game", "movie", "sleep"};
inline constexpr std::array<std::string_view, 4> kEndReasons = {"stopped", "replaced", "completed", "interrupted"};
constexpr bool is_activity_id(std::string_view id) { return std::ranges::find(kActivityIds, id) != kActivityIds.end(); }
constexpr bool is_end_reason(std::string_view r) { return std::ranges::find(kEndReasons, r) != kEndReasons.end(); }

struct ActiveInterval {
  std::uint64_t startedAt = 0;
  std::uint64_t endedAt = 0;
  friend bool operator==(const ActiveInterval&, const ActiveInterval&) = default;
};

struct Session {
  std::string sessionId;
  std::string activityId;
  std::string petId;
  std::uint64_t targetSeconds = 0;
  std::uint64_t startedAt = 0;
  std::uint64_t activeMs = 0;
  std::uint64_t checkpointAt = 0;
  bool paused = false;
  std::optional<std::uint64_t> pausedAt;
  std::uint64_t pausedMs = 0;
  std::optional<std::string> recoveryKind;  // "normal", "interrupted", "backup"
  std::vector<ActiveInterval> activeIntervals;
  friend bool operator==(const Session&, const Session&) = default;
};

struct Record {
  std::string sessionId;
  std::string activityId;
  std::string petId;
  std::uint64_t targetSeconds = 0;
  std::uint64_t effectiveSeconds = 0;
  std::uint64_t pausedSeconds = 0;
  std::uint64_t startedAt = 0;
  std::uint64_t endedAt = 0;
  std::string endReason;  // "stopped", "replaced", "completed", "interrupted"
  std::vector<ActiveInterval> activeIntervals;
  friend bool operator==(const Record&, const Record&) = default;
};

struct DayAllocation {
  std::string rewardDay;
  std::uint64_t candidatePoints = 0;
  std::uint64_t awardedPoints = 0;
  std::uint64_t cappedPoints = 0;
  friend bool operator==(const DayAllocation&, const DayAllocation&) = default;
};

struct SettlementProgress {
  std::uint8_t level = 0;
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;
  std::uint64_t fromTotal = 0;
  std::uint64_t toTotal = 0;
  friend bool operator==(const SettlementProgress&, const SettlementProgress&) = default;
};

struct SessionSettlement {
  std::string settlementId;
  std::string profileId;
  std::string petId;
  std::string sessionId;
  std::uint32_t ruleVersion = 0;
  std::uint64_t effectiveSeconds = 0;
  std::uint64_t basePoints = 0;
  std::uint64_t actualDelta = 0;
  std::uint64_t discardedSeconds = 0;
  std::vector<DayAllocation> dayAllocations;
  std::vector<SettlementProgress> progressStages;
  std::uint64_t beforeTotal = 0;
  std::uint64_t afterTotal = 0;
  std::uint64_t settledAt = 0;
  std::string resultReason;  // "awarded", "daily_cap", "rule_disabled", "insufficient_duration"
  std::string timeZone;
  std::uint8_t currentLevel = 1;
  std::uint64_t levelLower = 0;
  std::optional<std::uint64_t> levelUpper;
  friend bool operator==(const SessionSettlement&, const SessionSettlement&) = default;
};

struct GrowthState {
  std::uint64_t totalAffinity = 0;
  std::vector<std::string> unlockedContent;
  friend bool operator==(const GrowthState&, const GrowthState&) = default;
};

struct AffinityLevel {
  std::uint8_t level = 0;
  std::uint64_t requiredTotal = 0;
  friend bool operator==(const AffinityLevel&, const AffinityLevel&) = default;
};

struct AffinityRule {
  std::uint32_t version = 1;
  bool enabled = true;
  std::uint64_t secondsPerPoint = 300;
  std::uint64_t dailyCap = 36;
  std::uint64_t effectiveAt = 0;
  std::vector<AffinityLevel> levels = {{1, 0}, {2, 6}, {3, 20}, {4, 40}, {5, 60}, {6, 100}};
  friend bool operator==(const AffinityRule&, const AffinityRule&) = default;
};

struct DailyLedger {
  std::string profileId;
  std::string petId;
  std::string rewardDay;
  std::uint64_t awardedPoints = 0;
  friend bool operator==(const DailyLedger&, const DailyLedger&) = default;
};

struct PendingUi {
  std::string id;
  Json data;
  friend bool operator==(const PendingUi&, const PendingUi&) = default;
};

struct Archive {
  std::uint32_t schemaVersion = kSchemaVersion;
  std::string profileId;
  std::optional<Session> current;
  std::vector<Record> history;
  std::vector<SessionSettlement> settlements;
  GrowthState growth;
  AffinityRule affinityRule;  // defaults to the default rule
  std::vector<DailyLedger> dailyLedger;
  bool cleanExit = false;
  std::uint64_t revision = 0;
  std::optional<PendingUi> pendingUi;
  friend bool operator==(const Archive&, const Archive&) = default;
};

// A new archive: a fresh random profileId and everything else at its default.
Archive fresh_archive();

}  // namespace lumo::companionship
