/*
 * Runs validate_ui and validate_archive over tables of named cases and compares the exact error
 * text, which pins both the rules and the order in which they are checked. A ui case parses its
 * own JSON text. An archive case starts from base_archive(), which must pass, and applies one
 * change to that fresh copy. Since only the first failure is answered, a change that would upset
 * several rules either adjusts the related fields too or relies on the expected check coming
 * first. Case names become test names, so they must stay unique within their suite and hold only
 * letters, digits and underscores.
 */
#include "core/companionship/backup/validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace lumo::backup {
namespace {

using companionship::Archive;

// ---- ui section ----

struct UiCase {
  const char* name;
  const char* json;
  const char* error;  // "" = passes
};

class UiValidation : public ::testing::TestWithParam<UiCase> {};

TEST_P(UiValidation, AnswersTheFirstFailure) {
  // A reference is enough here, because the parameter outlives the test body.
  const auto& c = GetParam();
  Status s = validate_ui(Json::parse(c.json));
  if (*c.error == '\0') {
    EXPECT_TRUE(s.ok()) << s.error();
  } else {
    // An input that wrongly passes ends the test here, before error() is read from a successful
    // status.
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
  }
}

// Repeated unchanged by the size test below, so that list also breaks the rule on duplicate ids.
constexpr const char* kReminderOk = R"({"id":"a","text":"t","at":1,"status":"pending"})";

// Extra keys are accepted inside reminders and favourites ("repeat", "icon") but not in prefs or
// at the top level. The bound on "at" is inclusive: 8640000000000000 passes and 8640000000000001
// fails. A missing, empty or non-text id, or an item that is no object, has its own message, while
// the other reminder faults share one. RemindersBeforeFavorites writes the broken favourites first
// in the text, to show that the answer does not follow the order of the keys.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiValidation,
    ::testing::Values(
        UiCase{"Empty", "{}", ""},
        UiCase{"AllSectionsWithExtraItemKeys",
               R"({"prefs":{"autostart":true,"clickThrough":false,"alwaysOnTop":true},
                   "reminders":[{"id":"a","text":"","at":8640000000000000,"status":"done","repeat":{"x":1}},
                                {"id":"b","text":"t","at":0,"status":"missed"}],
                   "favorites":[{"name":"n","path":"/p","icon":null}]})",
               ""},
        UiCase{"NotAnObject", "[]", "设置数据必须是对象"},
        UiCase{"UnknownSection", R"({"prefs":{},"theme":{}})", "文件不包含受支持的用户数据"},
        UiCase{"PrefsNotObject", R"({"prefs":[]})", "偏好设置格式错误"},
        UiCase{"PrefsExtraKey", R"({"prefs":{"alwaysOnTop":true,"volume":true}})", "偏好设置字段错误"},
        UiCase{"PrefsNonBoolean", R"({"prefs":{"autostart":1}})", "偏好设置字段错误"},
        UiCase{"RemindersAsObject", R"({"reminders":{}})", "reminders 必须是列表"},
        UiCase{"FavoritesAsText", R"({"favorites":"x"})", "favorites 必须是列表"},
        UiCase{"ReminderWithoutId", R"({"reminders":[{"text":"t","at":1,"status":"done"}]})", "提醒 ID 无效"},
        UiCase{"ReminderEmptyId", R"({"reminders":[{"id":"","text":"t","at":1,"status":"done"}]})", "提醒 ID 无效"},
        UiCase{"ReminderNotObject", R"({"reminders":[1]})", "提醒 ID 无效"},
        UiCase{"DuplicateReminderIds",
               R"({"reminders":[{"id":"a","text":"t","at":1,"status":"done"},{"id":"a","text":"u","at":2,"status":"done"}]})",
               "提醒数据或重复 ID 无效"},
        UiCase{"AtBeyondPageDates", R"({"reminders":[{"id":"a","text":"t","at":8640000000000001,"status":"done"}]})",
               "提醒数据或重复 ID 无效"},
        UiCase{"AtFraction", R"({"reminders":[{"id":"a","text":"t","at":1.5,"status":"done"}]})",
               "提醒数据或重复 ID 无效"},
        UiCase{"AtNegative", R"({"reminders":[{"id":"a","text":"t","at":-1,"status":"done"}]})",
               "提醒数据或重复 ID 无效"},
        UiCase{"TextMissing", R"({"reminders":[{"id":"a","at":1,"status":"done"}]})", "提醒数据或重复 ID 无效"},
        UiCase{"UnknownStatus", R"({"reminders":[{"id":"a","text":"t","at":1,"status":"late"}]})",
               "提醒数据或重复 ID 无效"},
        // Reminders are checked before favourites, and the id before the rest.
        UiCase{"RemindersBeforeFavorites", R"({"favorites":[1],"reminders":[{"id":1}]})", "提醒 ID 无效"},
        UiCase{"FavoriteWithoutPath", R"({"favorites":[{"name":"n"}]})", "常用项目格式错误"},
        UiCase{"FavoriteNameNotText", R"({"favorites":[{"name":1,"path":"/p"}]})", "常用项目格式错误"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests both sides of the limit: exactly 100000 items pass and one more fails. The favourites are
// all identical, which is allowed because they have no uniqueness rule.
TEST(UiValidationLimits, ListsHoldAtMostOneHundredThousandItems) {
  Json ui = {{"favorites", Json::array()}};
  for (int i = 0; i < 100000; ++i) ui["favorites"].push_back({{"name", "n"}, {"path", "p"}});
  EXPECT_TRUE(validate_ui(ui).ok());
  ui["favorites"].push_back({{"name", "n"}, {"path", "p"}});
  EXPECT_EQ(validate_ui(ui).error(), "设置列表过大");
  Json reminders = {{"reminders", Json::array()}};
  // The <= makes this 100001 items, one above the limit.
  for (int i = 0; i <= 100000; ++i) reminders["reminders"].push_back(Json::parse(kReminderOk));
  // The size is checked before the (duplicate) items.
  EXPECT_EQ(validate_ui(reminders).error(), "设置列表过大");
}

// ---- archive ----

// A consistent archive: one finished session of 10 minutes settled into 2 points on
// one day, and its ledger entry.
Archive base_archive() {
  // The values below depend on each other, and changing one alone breaks a rule. The interval
  // 1000000 to 1600000 is 600000 ms, which matches 600 effective seconds, and the settlement
  // repeats those seconds. Its points run through the day allocation (2), the delta (2), the
  // totals (0 + 2 = 2), the growth total and the ledger entry.
  Archive a;
  a.profileId = "p1";
  companionship::Record r;
  r.sessionId = "r1";
  r.activityId = "work";
  r.petId = "default";
  r.targetSeconds = 600;
  r.effectiveSeconds = 600;
  r.startedAt = 1000000;
  r.endedAt = 1600000;
  r.endReason = "completed";
  r.activeIntervals = {{1000000, 1600000}};
  a.history.push_back(r);
  companionship::SessionSettlement s;
  s.settlementId = "s1";
  s.profileId = "p1";
  s.petId = "default";
  s.sessionId = "r1";
  s.effectiveSeconds = 600;
  s.basePoints = 2;
  s.actualDelta = 2;
  // The numbers are candidate, awarded and capped points, with candidate = awarded + capped. Over
  // all days the candidates must add up to basePoints and the awarded points to actualDelta.
  s.dayAllocations = {{"2024-01-01", 2, 2, 0}};
  s.beforeTotal = 0;
  s.afterTotal = 2;
  s.settledAt = 1600000;
  a.settlements.push_back(s);
  // Must equal afterTotal of the last settlement.
  a.growth.totalAffinity = 2;
  a.dailyLedger.push_back({"p1", "default", "2024-01-01", 2});
  return a;
}

// A second finished session (r2) settled after the first: 3 points on 2024-01-02.
void add_second_session(Archive& a) {
  // Taken by value, since the push_back below may move the vector's elements. The copy keeps the
  // pet, activity and end reason of the first record, so only what must differ is set. The archive
  // must still hold the base record and settlement at index 0.
  auto r = a.history[0];
  r.sessionId = "r2";
  r.startedAt = 2000000;
  r.endedAt = 2900000;
  r.targetSeconds = r.effectiveSeconds = 900;
  // 2900000 - 2000000 = 900000 ms, which matches the 900 effective seconds.
  r.activeIntervals = {{2000000, 2900000}};
  a.history.push_back(r);
  auto s = a.settlements[0];
  s.settlementId = "s2";
  s.sessionId = "r2";
  s.effectiveSeconds = 900;
  s.basePoints = s.actualDelta = 3;
  s.dayAllocations = {{"2024-01-02", 3, 3, 0}};
  // Continues the chain: starts at the 2 where the first settlement ended, and 2 + 3 = 5 becomes
  // the new growth total.
  s.beforeTotal = 2;
  s.afterTotal = 5;
  a.settlements.push_back(s);
  a.growth.totalAffinity = 5;
  a.dailyLedger.push_back({"p1", "default", "2024-01-02", 3});
}

// A session that passes when placed in base_archive(): its id is not in the history, its single
// interval lasts 60000 ms, equal to activeMs, and it ends exactly at the checkpoint. Cases that
// move one of these values have to move the others with it, or they fail for another reason.
companionship::Session running_session() {
  companionship::Session c;
  c.sessionId = "c1";
  c.activityId = "movie";
  c.petId = "default";
  c.targetSeconds = 1500;
  c.startedAt = 5000000;
  c.activeMs = 60000;
  c.checkpointAt = 5060000;
  c.activeIntervals = {{5000000, 5060000}};
  return c;
}

struct ArchiveCase {
  const char* name;
  // Takes lambdas as well as plain functions such as add_second_session.
  std::function<void(Archive&)> change;
  const char* error;  // "" = passes
};

class ArchiveValidation : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveValidation, AnswersTheFirstFailure) {
  Archive a = base_archive();
  // Proves the starting point first. If the base archive were already inconsistent, a case could
  // answer its expected text for a reason unrelated to its change.
  ASSERT_TRUE(validate_archive(a).ok()) << validate_archive(a).error();
  GetParam().change(a);
  Status s = validate_archive(a);
  if (*GetParam().error == '\0') {
    EXPECT_TRUE(s.ok()) << s.error();
  } else {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), GetParam().error);
  }
}

// Adding 1 to this wraps to 0, which the overflow cases below use.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The same wording as kUnsupportedArchiveText, written out so that the expected text does not
// follow a change to that constant.
constexpr const char* kHeader = "不支持的存档版本、空档案 ID 或未完成的恢复";
// Several rules share each of these texts, so a case cannot tell from the answer which rule fired.
// That is why a case should break just the rule it is named after.
constexpr const char* kRecord = "陪伴记录 ID、时长或活动无效";
constexpr const char* kIntervals = "有效时间区间重叠或越界";
constexpr const char* kCurrent = "未结束会话或检查点无效";
constexpr const char* kChain = "结算重复、关联错误或成长余额不连续";
constexpr const char* kAllocation = "结算日期分配无效";
constexpr const char* kAllocationSums = "结算与日期分配不一致";
constexpr const char* kLedgerKeys = "每日账本重复或档案不匹配";
constexpr const char* kLedgerSums = "每日额度账本与结算不一致";

// The two level cases depend on the default affinity rule, which must already hold level 3 and
// threshold 100. For the total, 2^53 is refused because a double holds every whole number exactly
// only below that point. EmptyInterval keeps the right sum of 600000 ms, so just its zero-length
// part is wrong. LegacyRecordWithoutIntervals shows that an empty interval list is not compared
// with the effective seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveValidation,
    ::testing::Values(
        ArchiveCase{"Consistent", [](Archive&) {}, ""},
        ArchiveCase{"TwoSessionsChained", add_second_session, ""},
        ArchiveCase{"WithRunningSession", [](Archive& a) { a.current = running_session(); }, ""},
        ArchiveCase{"NoSettlementsAnyTotal",
                    [](Archive& a) {
                      // With no settlements there is nothing to hold the total against, so 40 is
                      // accepted. The ledger has to go as well, because its entry would no longer
                      // match any allocation.
                      a.settlements.clear();
                      a.dailyLedger.clear();
                      a.growth.totalAffinity = 40;
                    },
                    ""},
        ArchiveCase{"PendingRestore", [](Archive& a) { a.pendingUi = companionship::PendingUi{"1-x", Json::object()}; },
                    kHeader},
        ArchiveCase{"SchemaVersion2", [](Archive& a) { a.schemaVersion = 2; }, kHeader},
        ArchiveCase{"EmptyProfile", [](Archive& a) { a.profileId.clear(); }, kHeader},
        ArchiveCase{"TotalNotExactInPages", [](Archive& a) { a.growth.totalAffinity = 1ULL << 53; },
                    "亲密度数值超出可表示范围"},
        ArchiveCase{"ZeroSecondsPerPoint", [](Archive& a) { a.affinityRule.secondsPerPoint = 0; }, "亲密度计分单位不能为零"},
        ArchiveCase{"RepeatedLevel", [](Archive& a) { a.affinityRule.levels.push_back({3, 500}); }, "等级配置包含重复项"},
        ArchiveCase{"RepeatedThreshold", [](Archive& a) { a.affinityRule.levels.push_back({7, 100}); },
                    "等级配置包含重复项"},
        ArchiveCase{"RecordEmptyPet", [](Archive& a) { a.history[0].petId.clear(); }, kRecord},
        ArchiveCase{"RecordIdRepeats",
                    [](Archive& a) {
                      // The renamed record also leaves the second settlement pointing at a missing
                      // r2. The expected text shows that records are checked before settlements.
                      add_second_session(a);
                      a.history[1].sessionId = "r1";
                    },
                    kRecord},
        ArchiveCase{"RecordEndsBeforeStart", [](Archive& a) { a.history[0].endedAt = 999999; }, kRecord},
        ArchiveCase{"RecordEndsAfterYear9999", [](Archive& a) { a.history[0].endedAt = kMaxArchiveInstant + 1; },
                    kRecord},
        ArchiveCase{"RecordEffectiveAboveTarget", [](Archive& a) { a.history[0].targetSeconds = 599; }, kRecord},
        ArchiveCase{"RecordTargetAboveLimit",
                    [](Archive& a) {
                      // The effective seconds stay at 600, well under the target, so only the
                      // upper limit on the target itself is broken.
                      a.history[0].targetSeconds = 89701;
                    },
                    kRecord},
        ArchiveCase{"RecordIdleActivity", [](Archive& a) { a.history[0].activityId = "idle"; }, kRecord},
        ArchiveCase{"IntervalBeforeStart", [](Archive& a) { a.history[0].activeIntervals = {{999000, 1599000}}; },
                    kIntervals},
        ArchiveCase{"IntervalAfterEnd", [](Archive& a) { a.history[0].activeIntervals = {{1001000, 1601000}}; },
                    kIntervals},
        ArchiveCase{"IntervalsOverlap",
                    [](Archive& a) { a.history[0].activeIntervals = {{1000000, 1300000}, {1299999, 1600000}}; },
                    kIntervals},
        ArchiveCase{"EmptyInterval",
                    [](Archive& a) { a.history[0].activeIntervals = {{1000000, 1000000}, {1000000, 1600000}}; },
                    kIntervals},
        ArchiveCase{"IntervalsOneMsShort",
                    [](Archive& a) {
                      // 59,999 ms counted against 60 effective seconds.
                      auto& r = a.history[0];
                      // 30000 + 29999 = 59999 ms, with both parts ordered, separate and inside the
                      // record.
                      r.activeIntervals = {{1000000, 1030000}, {1040000, 1069999}};
                      r.effectiveSeconds = 60;
                      // The settlement still claims 600 seconds and the ledger would lose its
                      // allocation, so both are removed to leave the interval sum as the one
                      // fault.
                      a.settlements.clear();
                      a.dailyLedger.clear();
                    },
                    "陪伴有效区间与时长不一致"},
        ArchiveCase{"LegacyRecordWithoutIntervals", [](Archive& a) { a.history[0].activeIntervals.clear(); }, ""},
        ArchiveCase{"SessionIdOfARecord",
                    [](Archive& a) {
                      a.current = running_session();
                      // A running session may not reuse the id of a finished one.
                      a.current->sessionId = "r1";
                    },
                    kCurrent},
        ArchiveCase{"SessionTargetTooShort",
                    [](Archive& a) {
                      a.current = running_session();
                      // The 60000 active ms still fit in 299 seconds, so only the minimum target
                      // is broken.
                      a.current->targetSeconds = 299;
                    },
                    kCurrent},
        ArchiveCase{"SessionActiveAboveTarget",
                    [](Archive& a) {
                      a.current = running_session();
                      a.current->targetSeconds = 300;
                      // One millisecond above 300 * 1000. The checkpoint and the interval move
                      // along with it, so the interval sum and the bounds still agree.
                      a.current->activeMs = 300001;
                      a.current->checkpointAt = 5300001;
                      a.current->activeIntervals = {{5000000, 5300001}};
                    },
                    kCurrent},
        ArchiveCase{"SessionCheckpointBeforeStart",
                    [](Archive& a) {
                      a.current = running_session();
                      // One millisecond before startedAt. The active time and intervals are
                      // emptied because the old interval would end past this checkpoint and give a
                      // different failure.
                      a.current->checkpointAt = 4999999;
                      a.current->activeMs = 0;
                      a.current->activeIntervals.clear();
                    },
                    kCurrent},
        ArchiveCase{"SessionCheckpointAfterYear9999",
                    [](Archive& a) {
                      a.current = running_session();
                      a.current->checkpointAt = kMaxArchiveInstant + 1;
                    },
                    kCurrent},
        ArchiveCase{"SessionIntervalsDisagreeWithActiveMs",
                    [](Archive& a) {
                      a.current = running_session();
                      // The interval lasts 60000 ms, so a difference of a single millisecond is
                      // refused.
                      a.current->activeMs = 59999;
                    },
                    kCurrent},
        ArchiveCase{"SessionIntervalPastCheckpoint",
                    [](Archive& a) {
                      a.current = running_session();
                      // Ends one millisecond past the checkpoint. Its length of 60001 ms disagrees
                      // with activeMs too, so the expected text shows that the bounds are checked
                      // before the sum.
                      a.current->activeIntervals = {{5000000, 5060001}};
                    },
                    kIntervals},
        ArchiveCase{"SettlementWithoutRecord", [](Archive& a) { a.settlements[0].sessionId = "nobody"; },
                    "结算缺少关联陪伴记录"},
        ArchiveCase{"ChainGap",
                    [](Archive& a) {
                      // 0 -> 5, then 6 -> 9.
                      add_second_session(a);
                      // Each settlement stays correct by itself (0 + 5 = 5 and 6 + 3 = 9), and the
                      // ledger and growth total are adjusted to match. Only the step from 5 to 6
                      // between the two is wrong.
                      auto& first = a.settlements[0];
                      first.basePoints = first.actualDelta = first.afterTotal = 5;
                      first.dayAllocations = {{"2024-01-01", 5, 5, 0}};
                      a.dailyLedger[0].awardedPoints = 5;
                      auto& second = a.settlements[1];
                      second.beforeTotal = 6;
                      second.afterTotal = 9;
                      a.growth.totalAffinity = 9;
                    },
                    kChain},
        ArchiveCase{"SettlementIdRepeats",
                    [](Archive& a) {
                      add_second_session(a);
                      a.settlements[1].settlementId = "s1";
                    },
                    kChain},
        ArchiveCase{"SessionSettledTwice",
                    [](Archive& a) {
                      add_second_session(a);
                      a.settlements[1].sessionId = "r1";
                      // Matches the 600 seconds of r1, so that the second use of the session is at
                      // fault and not the duration.
                      a.settlements[1].effectiveSeconds = 600;
                    },
                    kChain},
        ArchiveCase{"SettlementOfAnotherProfile", [](Archive& a) { a.settlements[0].profileId = "p2"; }, kChain},
        ArchiveCase{"SettlementOfAnotherPet", [](Archive& a) { a.settlements[0].petId = "other"; }, kChain},
        ArchiveCase{"SettlementSecondsDiffer", [](Archive& a) { a.settlements[0].effectiveSeconds = 601; }, kChain},
        ArchiveCase{"DeltaAboveBase", [](Archive& a) { a.settlements[0].basePoints = 1; }, kChain},
        ArchiveCase{"AfterIsNotBeforePlusDelta", [](Archive& a) { a.settlements[0].afterTotal = 3; }, kChain},
        ArchiveCase{"AfterOverflows",
                    [](Archive& a) {
                      // kMax + 2 wraps around to 1, exactly the afterTotal set here. A plain
                      // comparison of the wrapped sum would accept it, so the addition itself has
                      // to be checked.
                      a.settlements[0].beforeTotal = kMax;
                      a.settlements[0].afterTotal = 1;
                    },
                    kChain},
        ArchiveCase{"NotADay", [](Archive& a) { a.settlements[0].dayAllocations[0].rewardDay = "2023-02-29"; },
                    kAllocation},
        ArchiveCase{"LeapDayIsADay",
                    [](Archive& a) {
                      // The ledger day changes together with the allocation, otherwise the entry
                      // would match no allocation. 2024 is a leap year, unlike the 2023 of the
                      // case before.
                      a.settlements[0].dayAllocations[0].rewardDay = "2024-02-29";
                      a.dailyLedger[0].rewardDay = "2024-02-29";
                    },
                    ""},
        ArchiveCase{"DayRepeats",
                    [](Archive& a) {
                      // 1 + 1 still gives the 2 points of the settlement, so only the repeated day
                      // is wrong.
                      a.settlements[0].dayAllocations = {{"2024-01-01", 1, 1, 0}, {"2024-01-01", 1, 1, 0}};
                    },
                    kAllocation},
        ArchiveCase{"CandidateIsNotAwardedPlusCapped",
                    [](Archive& a) { a.settlements[0].dayAllocations[0].cappedPoints = 1; }, kAllocation},
        ArchiveCase{"AllocationSumsOverflow",
                    [](Archive& a) {
                      // Two different days avoid the repeated-day failure. kMax + 1 wraps to 0,
                      // and the overflow must be answered before the sums are compared with the
                      // settlement.
                      a.settlements[0].dayAllocations = {{"2024-01-01", kMax, kMax, 0}, {"2024-01-02", 1, 1, 0}};
                    },
                    "结算溢出"},
        ArchiveCase{"DayTotalOverflows",
                    [](Archive& a) {
                      add_second_session(a);
                      // The first fills the day to the top; the second places one more point
                      // on it (its own sums disagree too, but the day overflows first).
                      auto& first = a.settlements[0];
                      first.basePoints = first.actualDelta = first.afterTotal = kMax;
                      first.dayAllocations = {{"2024-01-01", kMax, kMax, 0}};
                      auto& second = a.settlements[1];
                      // kMax + 0 = kMax keeps the chain unbroken, so the check gets as far as the
                      // day total.
                      second.beforeTotal = second.afterTotal = kMax;
                      second.actualDelta = 0;
                      second.basePoints = 1;
                      second.dayAllocations = {{"2024-01-01", 1, 1, 0}};
                    },
                    "账本溢出"},
        ArchiveCase{"AwardedDisagreesWithDelta",
                    [](Archive& a) { a.settlements[0].dayAllocations = {{"2024-01-01", 2, 1, 1}}; }, kAllocationSums},
        ArchiveCase{"CandidatesDisagreeWithBase",
                    [](Archive& a) { a.settlements[0].dayAllocations = {{"2024-01-01", 3, 2, 1}}; }, kAllocationSums},
        ArchiveCase{"TotalDisagreesWithLastSettlement", [](Archive& a) { a.growth.totalAffinity = 3; },
                    "累计亲密度与结算不一致"},
        ArchiveCase{"LedgerOfAnotherProfile", [](Archive& a) { a.dailyLedger[0].profileId = "p2"; }, kLedgerKeys},
        ArchiveCase{"LedgerDayRepeats", [](Archive& a) { a.dailyLedger.push_back(a.dailyLedger[0]); }, kLedgerKeys},
        ArchiveCase{"LedgerEntryWithoutAllocation",
                    [](Archive& a) { a.dailyLedger.push_back({"p1", "default", "2024-03-01", 4}); }, kLedgerSums},
        // An archive without a ledger (a missing dailyLedger reads as empty) passes: the
        // check holds each entry against the allocations, not each allocation against
        // an entry.
        ArchiveCase{"LedgerEntryMissing", [](Archive& a) { a.dailyLedger.clear(); }, ""},
        ArchiveCase{"LedgerMissesOneOfTwoDays",
                    [](Archive& a) {
                      add_second_session(a);
                      // Drops the entry for 2024-01-02 while its allocation of 3 points stays.
                      a.dailyLedger.pop_back();
                    },
                    ""},
        ArchiveCase{"LedgerDisagrees", [](Archive& a) { a.dailyLedger[0].awardedPoints = 1; }, kLedgerSums}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo::backup
