#pragma once
// The archive's JSON shape, stated once: for each structure, its keys in file order,
// the member each key holds and what a missing key means on reading. The file
// reader, the file writer and the command answers (archive_json.h) all walk these
// lists; a member's C++ type says how its value is written and read:
//
//   unsigned integer          a JSON number, range-checked against the member's width
//   bool, std::string         a JSON boolean, a JSON string
//   std::optional<scalar>     the scalar or null
//   std::optional<structure>  the structure or null (kOmitted: the key is left out)
//   std::vector<T>            a list of T
//   a structure listed here   an object
//   Json                      any JSON value, kept as it is

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/companionship/archive.h"

namespace lumo::companionship::schema {

enum class Presence {
  kRequired,   // a missing key fails the read
  kDefaulted,  // a missing key leaves the member at its default
  kOmitted,    // an optional member: written only when present, a missing key reads as absent
};
inline constexpr Presence kRequired = Presence::kRequired;
inline constexpr Presence kDefaulted = Presence::kDefaulted;
inline constexpr Presence kOmitted = Presence::kOmitted;

template <class S, class M>
struct Field {
  std::string_view key;
  M S::*member;
  Presence presence;
};
template <class S, class M>
Field(std::string_view, M S::*, Presence) -> Field<S, M>;

// Fields<T>::list is T's tuple of Field; only the structures below have one.
template <class T>
struct Fields;

template <class T>
concept Structure = requires { Fields<T>::list; };

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <>
struct Fields<ActiveInterval> {
  static constexpr std::tuple list{
      Field{"startedAt", &ActiveInterval::startedAt, kRequired},
      Field{"endedAt", &ActiveInterval::endedAt, kRequired},
  };
};

template <>
struct Fields<Session> {
  static constexpr std::tuple list{
      Field{"sessionId", &Session::sessionId, kRequired},
      Field{"activityId", &Session::activityId, kRequired},
      Field{"petId", &Session::petId, kRequired},
      Field{"targetSeconds", &Session::targetSeconds, kRequired},
      Field{"startedAt", &Session::startedAt, kRequired},
      Field{"activeMs", &Session::activeMs, kRequired},
      Field{"checkpointAt", &Session::checkpointAt, kRequired},
      Field{"paused", &Session::paused, kRequired},
      Field{"pausedAt", &Session::pausedAt, kDefaulted},
      Field{"pausedMs", &Session::pausedMs, kRequired},
      Field{"recoveryKind", &Session::recoveryKind, kDefaulted},
      Field{"activeIntervals", &Session::activeIntervals, kDefaulted},
  };
};

template <>
struct Fields<Record> {
  static constexpr std::tuple list{
      Field{"sessionId", &Record::sessionId, kRequired},
      Field{"activityId", &Record::activityId, kRequired},
      Field{"petId", &Record::petId, kRequired},
      Field{"targetSeconds", &Record::targetSeconds, kRequired},
      Field{"effectiveSeconds", &Record::effectiveSeconds, kRequired},
      Field{"pausedSeconds", &Record::pausedSeconds, kRequired},
      Field{"startedAt", &Record::startedAt, kRequired},
      Field{"endedAt", &Record::endedAt, kRequired},
      Field{"endReason", &Record::endReason, kRequired},
      Field{"activeIntervals", &Record::activeIntervals, kDefaulted},
  };
};

template <>
struct Fields<DayAllocation> {
  static constexpr std::tuple list{
      Field{"rewardDay", &DayAllocation::rewardDay, kRequired},
      Field{"candidatePoints", &DayAllocation::candidatePoints, kRequired},
      Field{"awardedPoints", &DayAllocation::awardedPoints, kRequired},
      Field{"cappedPoints", &DayAllocation::cappedPoints, kRequired},
  };
};

template <>
struct Fields<SettlementProgress> {
  static constexpr std::tuple list{
      Field{"level", &SettlementProgress::level, kRequired},
      Field{"lower", &SettlementProgress::lower, kRequired},
      Field{"upper", &SettlementProgress::upper, kDefaulted},
      Field{"fromTotal", &SettlementProgress::fromTotal, kRequired},
      Field{"toTotal", &SettlementProgress::toTotal, kRequired},
  };
};

// Every key of a settlement is optional on reading.
template <>
struct Fields<SessionSettlement> {
  using S = SessionSettlement;
  static constexpr std::tuple list{
      Field{"settlementId", &S::settlementId, kDefaulted},
      Field{"profileId", &S::profileId, kDefaulted},
      Field{"petId", &S::petId, kDefaulted},
      Field{"sessionId", &S::sessionId, kDefaulted},
      Field{"ruleVersion", &S::ruleVersion, kDefaulted},
      Field{"effectiveSeconds", &S::effectiveSeconds, kDefaulted},
      Field{"basePoints", &S::basePoints, kDefaulted},
      Field{"actualDelta", &S::actualDelta, kDefaulted},
      Field{"discardedSeconds", &S::discardedSeconds, kDefaulted},
      Field{"dayAllocations", &S::dayAllocations, kDefaulted},
      Field{"progressStages", &S::progressStages, kDefaulted},
      Field{"beforeTotal", &S::beforeTotal, kDefaulted},
      Field{"afterTotal", &S::afterTotal, kDefaulted},
      Field{"settledAt", &S::settledAt, kDefaulted},
      Field{"resultReason", &S::resultReason, kDefaulted},
      Field{"timeZone", &S::timeZone, kDefaulted},
      Field{"currentLevel", &S::currentLevel, kDefaulted},
      Field{"levelLower", &S::levelLower, kDefaulted},
      Field{"levelUpper", &S::levelUpper, kDefaulted},
  };
};

template <>
struct Fields<GrowthState> {
  static constexpr std::tuple list{
      Field{"totalAffinity", &GrowthState::totalAffinity, kDefaulted},
      Field{"unlockedContent", &GrowthState::unlockedContent, kDefaulted},
  };
};

template <>
struct Fields<AffinityLevel> {
  static constexpr std::tuple list{
      Field{"level", &AffinityLevel::level, kRequired},
      Field{"requiredTotal", &AffinityLevel::requiredTotal, kRequired},
  };
};

template <>
struct Fields<AffinityRule> {
  static constexpr std::tuple list{
      Field{"version", &AffinityRule::version, kDefaulted},
      Field{"enabled", &AffinityRule::enabled, kDefaulted},
      Field{"secondsPerPoint", &AffinityRule::secondsPerPoint, kDefaulted},
      Field{"dailyCap", &AffinityRule::dailyCap, kDefaulted},
      Field{"effectiveAt", &AffinityRule::effectiveAt, kDefaulted},
      Field{"levels", &AffinityRule::levels, kDefaulted},
  };
};

template <>
struct Fields<DailyLedger> {
  static constexpr std::tuple list{
      Field{"profileId", &DailyLedger::profileId, kRequired},
      Field{"petId", &DailyLedger::petId, kRequired},
      Field{"rewardDay", &DailyLedger::rewardDay, kRequired},
      Field{"awardedPoints", &DailyLedger::awardedPoints, kRequired},
  };
};

template <>
struct Fields<PendingUi> {
  static constexpr std::tuple list{
      Field{"id", &PendingUi::id, kRequired},
      Field{"data", &PendingUi::data, kRequired},
  };
};

template <>
struct Fields<Archive> {
  static constexpr std::tuple list{
      Field{"schemaVersion", &Archive::schemaVersion, kRequired},
      Field{"profileId", &Archive::profileId, kRequired},
      Field{"current", &Archive::current, kDefaulted},
      Field{"history", &Archive::history, kRequired},
      Field{"settlements", &Archive::settlements, kRequired},
      Field{"growth", &Archive::growth, kRequired},
      Field{"affinityRule", &Archive::affinityRule, kDefaulted},
      Field{"dailyLedger", &Archive::dailyLedger, kDefaulted},
      Field{"cleanExit", &Archive::cleanExit, kRequired},
      Field{"revision", &Archive::revision, kDefaulted},
      Field{"pendingUi", &Archive::pendingUi, kOmitted},
  };
};

// Calls f(field) for each field of T, in file order.
template <Structure T, class F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, Fields<T>::list);
}

}  // namespace lumo::companionship::schema
