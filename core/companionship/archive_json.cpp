#include "core/companionship/archive_json.h"

#include <limits>

#include "core/platform/uuid.h"

namespace lumo::companionship {
namespace {

Json opt_u64(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json intervals_json(const std::vector<ActiveInterval>& list) {
  Json out = Json::array();
  for (const auto& i : list) out.push_back(to_json(i));
  return out;
}

}  // namespace

Json to_json(const ActiveInterval& v) { return Json{{"startedAt", v.startedAt}, {"endedAt", v.endedAt}}; }

Json to_json(const Session& v) {
  Json j = Json::object();
  j["sessionId"] = v.sessionId;
  j["activityId"] = v.activityId;
  j["petId"] = v.petId;
  j["targetSeconds"] = v.targetSeconds;
  j["startedAt"] = v.startedAt;
  j["activeMs"] = v.activeMs;
  j["checkpointAt"] = v.checkpointAt;
  j["paused"] = v.paused;
  j["pausedAt"] = opt_u64(v.pausedAt);
  j["pausedMs"] = v.pausedMs;
  j["recoveryKind"] = opt_text(v.recoveryKind);
  j["activeIntervals"] = intervals_json(v.activeIntervals);
  return j;
}

Json to_json(const Record& v) {
  Json j = Json::object();
  j["sessionId"] = v.sessionId;
  j["activityId"] = v.activityId;
  j["petId"] = v.petId;
  j["targetSeconds"] = v.targetSeconds;
  j["effectiveSeconds"] = v.effectiveSeconds;
  j["pausedSeconds"] = v.pausedSeconds;
  j["startedAt"] = v.startedAt;
  j["endedAt"] = v.endedAt;
  j["endReason"] = v.endReason;
  j["activeIntervals"] = intervals_json(v.activeIntervals);
  return j;
}

Json to_json(const SessionSettlement& v) {
  Json j = Json::object();
  j["settlementId"] = v.settlementId;
  j["profileId"] = v.profileId;
  j["petId"] = v.petId;
  j["sessionId"] = v.sessionId;
  j["ruleVersion"] = v.ruleVersion;
  j["effectiveSeconds"] = v.effectiveSeconds;
  j["basePoints"] = v.basePoints;
  j["actualDelta"] = v.actualDelta;
  j["discardedSeconds"] = v.discardedSeconds;
  Json days = Json::array();
  for (const auto& d : v.dayAllocations) {
    days.push_back(Json{{"rewardDay", d.rewardDay},
                        {"candidatePoints", d.candidatePoints},
                        {"awardedPoints", d.awardedPoints},
                        {"cappedPoints", d.cappedPoints}});
  }
  j["dayAllocations"] = std::move(days);
  Json stages = Json::array();
  for (const auto& s : v.progressStages) {
    stages.push_back(Json{{"level", s.level},
                          {"lower", s.lower},
                          {"upper", opt_u64(s.upper)},
                          {"fromTotal", s.fromTotal},
                          {"toTotal", s.toTotal}});
  }
  j["progressStages"] = std::move(stages);
  j["beforeTotal"] = v.beforeTotal;
  j["afterTotal"] = v.afterTotal;
  j["settledAt"] = v.settledAt;
  j["resultReason"] = v.resultReason;
  j["timeZone"] = v.timeZone;
  j["currentLevel"] = v.currentLevel;
  j["levelLower"] = v.levelLower;
  j["levelUpper"] = opt_u64(v.levelUpper);
  return j;
}

Json to_json(const AffinityRule& v) {
  Json levels = Json::array();
  for (const auto& l : v.levels) levels.push_back(Json{{"level", l.level}, {"requiredTotal", l.requiredTotal}});
  Json j = Json::object();
  j["version"] = v.version;
  j["enabled"] = v.enabled;
  j["secondsPerPoint"] = v.secondsPerPoint;
  j["dailyCap"] = v.dailyCap;
  j["effectiveAt"] = v.effectiveAt;
  j["levels"] = std::move(levels);
  return j;
}

Json to_json(const Archive& v) {
  Json j = Json::object();
  j["schemaVersion"] = v.schemaVersion;
  j["profileId"] = v.profileId;
  j["current"] = v.current ? to_json(*v.current) : Json(nullptr);
  Json history = Json::array();
  for (const auto& r : v.history) history.push_back(to_json(r));
  j["history"] = std::move(history);
  Json settlements = Json::array();
  for (const auto& s : v.settlements) settlements.push_back(to_json(s));
  j["settlements"] = std::move(settlements);
  j["growth"] = Json{{"totalAffinity", v.growth.totalAffinity}, {"unlockedContent", v.growth.unlockedContent}};
  j["affinityRule"] = to_json(v.affinityRule);
  Json ledger = Json::array();
  for (const auto& e : v.dailyLedger) {
    ledger.push_back(Json{{"profileId", e.profileId},
                          {"petId", e.petId},
                          {"rewardDay", e.rewardDay},
                          {"awardedPoints", e.awardedPoints}});
  }
  j["dailyLedger"] = std::move(ledger);
  j["cleanExit"] = v.cleanExit;
  j["revision"] = v.revision;
  if (v.pendingUi) j["pendingUi"] = Json{{"id", v.pendingUi->id}, {"data", v.pendingUi->data}};
  return j;
}

Archive fresh_archive() {
  Archive a;
  a.profileId = new_uuid_v4();
  return a;
}

void bump_revision(Archive& archive) {
  if (archive.revision != std::numeric_limits<std::uint64_t>::max()) ++archive.revision;
}

}  // namespace lumo::companionship
