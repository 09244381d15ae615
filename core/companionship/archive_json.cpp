#include "core/companionship/archive_json.h"

#include <limits>

#include "core/platform/uuid.h"

namespace lumo::companionship {
namespace {

// Deeper documents are refused before parsing: copying and writing a JSON value
// recurse once per level, and the archive itself is never deeper than a handful.
constexpr int kMaxDepth = 256;

Json opt_u64(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json intervals_json(const std::vector<ActiveInterval>& list) {
  Json out = Json::array();
  for (const auto& i : list) out.push_back(to_json(i));
  return out;
}

// One JSON object being read, with the path used in error texts. The first error
// sticks; later reads do nothing, so a reader can fetch every field and check once.
class Obj {
 public:
  Obj(const Json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j_.is_object()) fail(std::string("expected an object") + at());
  }
  bool ok() const { return err_.empty(); }
  Err error() const { return Err{err_}; }
  const std::string& where() const { return where_; }
  std::string child(std::string_view key) const {
    return where_.empty() ? std::string(key) : where_ + "." + std::string(key);
  }

  // nullptr when absent (or when reading already failed).
  const Json* find(const char* key) {
    if (!ok()) return nullptr;
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  const Json* need(const char* key) {
    const Json* v = find(key);
    if (!v && ok()) fail(std::string("missing field `") + key + "`" + at());
    return v;
  }

  template <class T>
  void uint(const char* key, T& out, bool required = true) {
    const Json* v = required ? need(key) : find(key);
    if (v) uint_value(key, *v, out);
  }
  template <class T>
  void opt_uint(const char* key, std::optional<T>& out) {
    const Json* v = find(key);
    if (!v || v->is_null()) {
      out.reset();
      return;
    }
    T value{};
    uint_value(key, *v, value);
    out = value;
  }
  void text(const char* key, std::string& out, bool required = true) {
    const Json* v = required ? need(key) : find(key);
    if (!v) return;
    if (!v->is_string()) return type_error(key, "a string", *v);
    out = v->get_ref<const std::string&>();
  }
  void opt_text(const char* key, std::optional<std::string>& out) {
    const Json* v = find(key);
    if (!v || v->is_null()) {
      out.reset();
      return;
    }
    if (!v->is_string()) return type_error(key, "a string or null", *v);
    out = v->get_ref<const std::string&>();
  }
  void boolean(const char* key, bool& out, bool required = true) {
    const Json* v = required ? need(key) : find(key);
    if (!v) return;
    if (!v->is_boolean()) return type_error(key, "a boolean", *v);
    out = v->get<bool>();
  }
  // Reads a list with `item(element, path)` returning Result<T>.
  template <class T, class F>
  void list(const char* key, std::vector<T>& out, bool required, F&& item) {
    const Json* v = required ? need(key) : find(key);
    if (!v) return;
    if (!v->is_array()) return type_error(key, "a list", *v);
    out.clear();
    out.reserve(v->size());
    std::string base = child(key);
    for (size_t i = 0; i < v->size(); ++i) {
      auto r = item((*v)[i], base + "[" + std::to_string(i) + "]");
      if (!r) {
        err_ = r.error();
        return;
      }
      out.push_back(std::move(*r));
    }
  }
  void fail(std::string text) {
    if (ok()) err_ = std::move(text);
  }

 private:
  std::string at() const { return where_.empty() ? "" : " at " + where_; }

  void type_error(const char* key, const char* expected, const Json& found) {
    fail(std::string("invalid type for `") + key + "`" + at() + ": expected " + expected + ", found " +
         found.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 40));
  }

  template <class T>
  void uint_value(const char* key, const Json& v, T& out) {
    constexpr std::uint64_t max = std::numeric_limits<T>::max();
    // The parser keeps non-negative integers as unsigned; negatives are signed and
    // anything with a fraction, an exponent or beyond u64 is a float.
    if (!v.is_number_unsigned()) {
      const char* name = sizeof(T) == 8 ? "u64" : sizeof(T) == 4 ? "u32" : "u8";
      return type_error(key, name, v);
    }
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > max) {
      fail(std::string("invalid value for `") + key + "`" + at() + ": " + std::to_string(n) + " is out of range");
      return;
    }
    out = static_cast<T>(n);
  }

  const Json& j_;
  std::string where_;
  std::string err_;
};

Result<ActiveInterval> interval_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  ActiveInterval v;
  o.uint("startedAt", v.startedAt);
  o.uint("endedAt", v.endedAt);
  if (!o.ok()) return o.error();
  return v;
}

Result<Session> session_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  Session v;
  o.text("sessionId", v.sessionId);
  o.text("activityId", v.activityId);
  o.text("petId", v.petId);
  o.uint("targetSeconds", v.targetSeconds);
  o.uint("startedAt", v.startedAt);
  o.uint("activeMs", v.activeMs);
  o.uint("checkpointAt", v.checkpointAt);
  o.boolean("paused", v.paused);
  o.opt_uint("pausedAt", v.pausedAt);
  o.uint("pausedMs", v.pausedMs);
  o.opt_text("recoveryKind", v.recoveryKind);
  o.list("activeIntervals", v.activeIntervals, false, interval_from);
  if (!o.ok()) return o.error();
  return v;
}

Result<Record> record_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  Record v;
  o.text("sessionId", v.sessionId);
  o.text("activityId", v.activityId);
  o.text("petId", v.petId);
  o.uint("targetSeconds", v.targetSeconds);
  o.uint("effectiveSeconds", v.effectiveSeconds);
  o.uint("pausedSeconds", v.pausedSeconds);
  o.uint("startedAt", v.startedAt);
  o.uint("endedAt", v.endedAt);
  o.text("endReason", v.endReason);
  o.list("activeIntervals", v.activeIntervals, false, interval_from);
  if (!o.ok()) return o.error();
  return v;
}

Result<DayAllocation> allocation_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  DayAllocation v;
  o.text("rewardDay", v.rewardDay);
  o.uint("candidatePoints", v.candidatePoints);
  o.uint("awardedPoints", v.awardedPoints);
  o.uint("cappedPoints", v.cappedPoints);
  if (!o.ok()) return o.error();
  return v;
}

Result<SettlementProgress> progress_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  SettlementProgress v;
  o.uint("level", v.level);
  o.uint("lower", v.lower);
  o.opt_uint("upper", v.upper);
  o.uint("fromTotal", v.fromTotal);
  o.uint("toTotal", v.toTotal);
  if (!o.ok()) return o.error();
  return v;
}

Result<SessionSettlement> settlement_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  SessionSettlement v;
  o.text("settlementId", v.settlementId, false);
  o.text("profileId", v.profileId, false);
  o.text("petId", v.petId, false);
  o.text("sessionId", v.sessionId, false);
  o.uint("ruleVersion", v.ruleVersion, false);
  o.uint("effectiveSeconds", v.effectiveSeconds, false);
  o.uint("basePoints", v.basePoints, false);
  o.uint("actualDelta", v.actualDelta, false);
  o.uint("discardedSeconds", v.discardedSeconds, false);
  o.list("dayAllocations", v.dayAllocations, false, allocation_from);
  o.list("progressStages", v.progressStages, false, progress_from);
  o.uint("beforeTotal", v.beforeTotal, false);
  o.uint("afterTotal", v.afterTotal, false);
  o.uint("settledAt", v.settledAt, false);
  o.text("resultReason", v.resultReason, false);
  o.text("timeZone", v.timeZone, false);
  o.uint("currentLevel", v.currentLevel, false);
  o.uint("levelLower", v.levelLower, false);
  o.opt_uint("levelUpper", v.levelUpper);
  if (!o.ok()) return o.error();
  return v;
}

Result<AffinityLevel> level_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  AffinityLevel v;
  o.uint("level", v.level);
  o.uint("requiredTotal", v.requiredTotal);
  if (!o.ok()) return o.error();
  return v;
}

Result<AffinityRule> rule_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  AffinityRule v;
  o.uint("version", v.version, false);
  o.boolean("enabled", v.enabled, false);
  o.uint("secondsPerPoint", v.secondsPerPoint, false);
  o.uint("dailyCap", v.dailyCap, false);
  o.uint("effectiveAt", v.effectiveAt, false);
  o.list("levels", v.levels, false, level_from);
  if (o.ok()) {
    for (size_t a = 0; a < v.levels.size(); ++a) {
      for (size_t b = a + 1; b < v.levels.size(); ++b) {
        if (v.levels[a].level == v.levels[b].level || v.levels[a].requiredTotal == v.levels[b].requiredTotal) {
          o.fail("duplicate level or requiredTotal at " + o.child("levels"));
        }
      }
    }
  }
  if (!o.ok()) return o.error();
  return v;
}

Result<GrowthState> growth_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  GrowthState v;
  o.uint("totalAffinity", v.totalAffinity, false);
  o.list("unlockedContent", v.unlockedContent, false,
         [](const Json& e, const std::string& path) -> Result<std::string> {
           if (!e.is_string()) return Err{"invalid type at " + path + ": expected a string"};
           return e.get<std::string>();
         });
  if (!o.ok()) return o.error();
  return v;
}

Result<DailyLedger> ledger_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  DailyLedger v;
  o.text("profileId", v.profileId);
  o.text("petId", v.petId);
  o.text("rewardDay", v.rewardDay);
  o.uint("awardedPoints", v.awardedPoints);
  if (!o.ok()) return o.error();
  return v;
}

Result<PendingUi> pending_from(const Json& j, const std::string& where) {
  Obj o(j, where);
  PendingUi v;
  o.text("id", v.id);
  if (const Json* d = o.need("data")) v.data = *d;
  if (!o.ok()) return o.error();
  return v;
}

// Counts bracket nesting outside strings; true when it stays within the limit.
bool depth_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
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

Result<Session> session_from_json(const Json& j) { return session_from(j, "current"); }
Result<Record> record_from_json(const Json& j) { return record_from(j, "record"); }
Result<SessionSettlement> settlement_from_json(const Json& j) { return settlement_from(j, "settlement"); }

Result<Archive> archive_from_json(const Json& j) {
  Obj o(j, "");
  Archive a;
  o.uint("schemaVersion", a.schemaVersion);
  // Another format version may have any shape; say so rather than name a field.
  if (o.ok() && a.schemaVersion != kSchemaVersion) return Err{std::string(kInvalidArchiveText)};
  o.text("profileId", a.profileId);
  if (const Json* cur = o.find("current"); cur && !cur->is_null()) {
    auto s = session_from(*cur, "current");
    if (!s) return std::move(s).take_error();
    a.current = std::move(*s);
  }
  o.list("history", a.history, true, record_from);
  o.list("settlements", a.settlements, true, settlement_from);
  if (const Json* g = o.need("growth")) {
    auto r = growth_from(*g, "growth");
    if (!r) return std::move(r).take_error();
    a.growth = std::move(*r);
  }
  if (const Json* rule = o.find("affinityRule")) {
    auto r = rule_from(*rule, "affinityRule");
    if (!r) return std::move(r).take_error();
    a.affinityRule = std::move(*r);
  }
  o.list("dailyLedger", a.dailyLedger, false, ledger_from);
  o.boolean("cleanExit", a.cleanExit);
  o.uint("revision", a.revision, false);
  if (const Json* p = o.find("pendingUi")) {
    auto r = pending_from(*p, "pendingUi");
    if (!r) return std::move(r).take_error();
    a.pendingUi = std::move(*r);
  }
  if (!o.ok()) return o.error();
  if (a.profileId.empty()) return Err{std::string(kInvalidArchiveText)};
  return a;
}

Result<Archive> parse_archive(std::string_view text) {
  if (!depth_within_limit(text)) return Err{"JSON nesting deeper than " + std::to_string(kMaxDepth) + " levels"};
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    return Err{e.what()};
  }
  return archive_from_json(j);
}

std::string serialize_archive(const Archive& archive) {
  return to_json(archive).dump(2, ' ', false, Json::error_handler_t::replace);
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
