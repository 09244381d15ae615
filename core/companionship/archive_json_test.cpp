/*
 * Pins the exact file text and key order of an archive, then checks which texts the reader accepts
 * and which it refuses, and with what words. Most cases start from one shared sample that has its
 * nested structures filled in. It is either serialized and read back, or turned into a JSON value,
 * changed in one place, dumped and parsed again, so a refusal can be traced to that single change.
 * Broken syntax is tested on raw strings instead, because a JSON value could not hold it.
 */
#include "core/companionship/archive_json.h"

#include <gtest/gtest.h>

namespace lumo::companionship {
namespace {

// The sample sets both `current` and `pendingUi` and gives each nested structure at least one
// element, so the tests below can index into them. `growth.unlockedContent` stays empty here; the
// test against the library's form fills it.
Archive sample_archive() {
  Archive a;
  a.profileId = "p-1";
  Session s;
  s.sessionId = "s-2";
  s.activityId = "work";
  s.petId = "default";
  s.targetSeconds = 1500;
  s.startedAt = 1000;
  s.activeMs = 20000;
  s.checkpointAt = 21000;
  s.paused = true;
  s.pausedAt = 21000;
  s.recoveryKind = "normal";
  // 21000 - 1000 gives the 20000 of `activeMs`, and the interval ends at the checkpoint and pause
  // time. The reader checks none of these relations; they only keep the sample plausible.
  s.activeIntervals = {{1000, 21000}};
  a.current = s;
  // The initializers are positional, so reordering the members of Record would shift these values.
  // The interval from 10 to 301010 spans 301000 ms, the 301 effective seconds.
  a.history.push_back(Record{"s-1", "movie", "default", 300, 301, 2, 10, 400000, "completed", {{10, 301010}}});
  SessionSettlement st;
  st.settlementId = "t-1";
  st.sessionId = "s-1";
  st.basePoints = 1;
  st.actualDelta = 1;
  st.dayAllocations = {{"2026-01-02", 1, 1, 0}};
  // Level 1 runs from 0 to 6 and the total moves from 0 to 1, in line with `afterTotal`,
  // `levelUpper` and the default rule, where level 2 needs 6.
  st.progressStages = {{1, 0, 6, 0, 1}};
  st.afterTotal = 1;
  st.levelUpper = 6;
  a.settlements.push_back(st);
  a.growth.totalAffinity = 1;
  a.dailyLedger.push_back({"p-1", "default", "2026-01-02", 1});
  a.revision = 7;
  a.pendingUi = PendingUi{"5-x", Json{{"prefs", Json::object()}}};
  return a;
}

// An absent `current` is written as null while an absent `pendingUi` leaves no key at all. The
// whole text is compared, so a changed default in the archive or its rule fails here too.
TEST(ArchiveJson, WritesDeclaredKeyOrderWithTwoSpaceIndent) {
  Archive a;
  a.profileId = "p";
  const char* expected = R"({
  "schemaVersion": 1,
  "profileId": "p",
  "current": null,
  "history": [],
  "settlements": [],
  "growth": {
    "totalAffinity": 0,
    "unlockedContent": []
  },
  "affinityRule": {
    "version": 1,
    "enabled": true,
    "secondsPerPoint": 300,
    "dailyCap": 36,
    "effectiveAt": 0,
    "levels": [
      {
        "level": 1,
        "requiredTotal": 0
      },
      {
        "level": 2,
        "requiredTotal": 6
      },
      {
        "level": 3,
        "requiredTotal": 20
      },
      {
        "level": 4,
        "requiredTotal": 40
      },
      {
        "level": 5,
        "requiredTotal": 60
      },
      {
        "level": 6,
        "requiredTotal": 100
      }
    ]
  },
  "dailyLedger": [],
  "cleanExit": false,
  "revision": 0
})";
  EXPECT_EQ(serialize_archive(a), expected);
}

TEST(ArchiveJson, PartsKeepTheirKeyOrder) {
  Archive a = sample_archive();
  // Joins the keys in iteration order, so a missing, added or moved key changes the string. This
  // needs a Json type that keeps insertion order instead of sorting its keys.
  auto keys = [](const Json& j) {
    std::string out;
    for (auto it = j.begin(); it != j.end(); ++it) out += it.key() + ",";
    return out;
  };
  Json j = to_json(a);
  EXPECT_EQ(keys(j),
            "schemaVersion,profileId,current,history,settlements,growth,affinityRule,dailyLedger,cleanExit,revision,"
            "pendingUi,");
  EXPECT_EQ(keys(j["current"]),
            "sessionId,activityId,petId,targetSeconds,startedAt,activeMs,checkpointAt,paused,pausedAt,pausedMs,"
            "recoveryKind,activeIntervals,");
  EXPECT_EQ(keys(j["history"][0]),
            "sessionId,activityId,petId,targetSeconds,effectiveSeconds,pausedSeconds,startedAt,endedAt,endReason,"
            "activeIntervals,");
  EXPECT_EQ(keys(j["settlements"][0]),
            "settlementId,profileId,petId,sessionId,ruleVersion,effectiveSeconds,basePoints,actualDelta,"
            "discardedSeconds,dayAllocations,progressStages,beforeTotal,afterTotal,settledAt,resultReason,timeZone,"
            "currentLevel,levelLower,levelUpper,");
  EXPECT_EQ(keys(j["settlements"][0]["dayAllocations"][0]), "rewardDay,candidatePoints,awardedPoints,cappedPoints,");
  EXPECT_EQ(keys(j["settlements"][0]["progressStages"][0]), "level,lower,upper,fromTotal,toTotal,");
  EXPECT_EQ(keys(j["dailyLedger"][0]), "profileId,petId,rewardDay,awardedPoints,");
  EXPECT_EQ(keys(j["current"]["activeIntervals"][0]), "startedAt,endedAt,");
}

TEST(ArchiveJson, FileTextIsExactlyTheLibrarysIndentedForm) {
  Archive a = sample_archive();
  // The quote, backslash, control characters and non-ASCII text each rule out the writer's plain
  // copy and send the string through the JSON library.
  a.history[0].petId = "猫\"咪\\\n\x01";
  // Nested containers, empty ones included, have to be re-indented to the depth of `data`, two
  // levels below the root, to match a dump of the whole document.
  a.pendingUi->data = Json::parse(R"({"prefs":{"list":[1,2.5,{"x":[]}],"empty":{},"s":"é\n"},"n":null})");
  a.growth.unlockedContent = {"hat", "帽子"};
  EXPECT_EQ(serialize_archive(a), to_json(a).dump(2));
}

// A field left out of the schema list would not be written and would come back at its default. The
// comparison notices that only where the sample differs from the default, as `revision` does with
// 7 against 0.
TEST(ArchiveJson, RoundTripsEveryField) {
  Archive a = sample_archive();
  auto back = parse_archive(serialize_archive(a));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, a);
}

TEST(ArchiveJson, MissingOptionalFieldsReadAsDefaults) {
  auto a = parse_archive(R"({"schemaVersion":1,"profileId":"p","history":[
      {"sessionId":"s","activityId":"work","petId":"default","targetSeconds":300,"effectiveSeconds":300,
       "pausedSeconds":0,"startedAt":1,"endedAt":2,"endReason":"stopped"}],
    "settlements":[{}],"growth":{},"cleanExit":true,"extra":"ignored"})");
  ASSERT_TRUE(a) << a.error();
  EXPECT_FALSE(a->current);
  EXPECT_EQ(a->affinityRule, AffinityRule{});
  EXPECT_TRUE(a->dailyLedger.empty());
  EXPECT_EQ(a->revision, 0u);
  EXPECT_FALSE(a->pendingUi);
  EXPECT_TRUE(a->history[0].activeIntervals.empty());
  // The empty object in the input is enough for a settlement: none of its fields is required, so
  // it equals a default-constructed one.
  EXPECT_EQ(a->settlements[0], SessionSettlement{});
  EXPECT_EQ(a->settlements[0].currentLevel, 1);
  EXPECT_FALSE(a->settlements[0].levelUpper);
}

// Each case replaces one field of a valid archive and names the error it must give.
TEST(ArchiveJson, RejectsWrongShapesAndStrictTypes) {
  // The numbers sit just past their limits: 18446744073709551616 is 2^64, 4294967296 is 2^32 and
  // 256 is 2^8. The last two read as u64 first and then fail the narrower range. 2.0 is refused
  // because it is written with a fraction. A required total of 0 for the second level collides
  // with the first level's 0.
  const Json base = to_json(sample_archive());
  struct Case {
    const char* pointer;
    Json value;
    const char* error_part;
  } cases[] = {
      {"/schemaVersion", 2, "unsupported or invalid companionship archive"},
      {"/profileId", "", "unsupported or invalid companionship archive"},
      {"/revision", -1, "expected u64"},
      {"/revision", 1.5, "expected u64"},
      {"/revision", 2.0, "expected u64"},
      {"/revision", "3", "expected u64"},
      {"/revision", true, "expected u64"},
      {"/revision", Json::parse("18446744073709551616"), "expected u64"},
      {"/schemaVersion", 4294967296ull, "out of range"},
      {"/settlements/0/currentLevel", 256, "out of range"},
      {"/current/pausedAt", -5, "current"},
      {"/history/0/activeIntervals/0/endedAt", "x", "history[0].activeIntervals[0]"},
      {"/history", Json::object(), "expected a list"},
      {"/cleanExit", 0, "expected a boolean"},
      {"/affinityRule/levels/1/requiredTotal", 0, "duplicate level"},
      {"/pendingUi", Json{{"id", "x"}}, "missing field `data`"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one change from leaking into the next.
    Json j = base;
    j[Json::json_pointer(c.pointer)] = c.value;
    auto r = parse_archive(j.dump());
    ASSERT_FALSE(r) << c.pointer << " = " << c.value.dump();
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.pointer << ": " << r.error();
  }
  // These are the required top-level keys. Without `profileId` the answer is the missing-field
  // text, not the invalid-archive text, because the content check runs only after the shape was
  // read in full.
  for (const char* key : {"schemaVersion", "profileId", "history", "settlements", "growth", "cleanExit"}) {
    Json j = base;
    j.erase(key);
    auto r = parse_archive(j.dump());
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error(), std::string("missing field `") + key + "`");
  }
}

// Full texts are compared here. A wrong type names the field and puts only its parent after `at`;
// a list element has no name, so its whole path follows `at`.
TEST(ArchiveJson, ErrorTextsNameTheFieldAndItsPlace) {
  const Json base = to_json(sample_archive());
  struct Case {
    const char* pointer;
    Json value;  // null with erase = true: the key is removed
    bool erase;
    const char* error;
  } cases[] = {
      {"/history/0/activeIntervals/0/endedAt", nullptr, true,
       "missing field `endedAt` at history[0].activeIntervals[0]"},
      {"/revision", "3", false, "invalid type for `revision`: expected u64, found \"3\""},
      {"/settlements/0/currentLevel", 256, false, "invalid value at settlements[0].currentLevel: 256 is out of range"},
      {"/growth/unlockedContent", Json::array({1}), false,
       "invalid type at growth.unlockedContent[0]: expected a string, found 1"},
      {"/current/recoveryKind", 5, false, "invalid type for `recoveryKind` at current: expected a string or null, found 5"},
      {"/current/activeIntervals", Json{{"a", 1}}, false,
       "invalid type for `activeIntervals` at current: expected a list, found {\"a\":1}"},
      {"/pendingUi", nullptr, false, "invalid type for `pendingUi`: expected an object, found null"},
      {"/settlements/0/progressStages/0/level", nullptr, true, "missing field `level` at settlements[0].progressStages[0]"},
  };
  for (const auto& c : cases) {
    Json j = base;
    Json::json_pointer ptr(c.pointer);
    // Removal needs the enclosing object, so the pointer is split into its parent and its last
    // key.
    if (c.erase) j[ptr.parent_pointer()].erase(ptr.back());
    else j[ptr] = c.value;
    auto r = parse_archive(j.dump());
    ASSERT_FALSE(r) << c.pointer;
    EXPECT_EQ(r.error(), c.error);
  }
  // The root has no path, so the text names neither a field nor a place.
  EXPECT_EQ(parse_archive("[]").error(), "invalid type: expected an object, found []");
}

TEST(ArchiveJson, RejectsBrokenText) {
  const std::string valid = serialize_archive(sample_archive());
  for (std::string text : std::vector<std::string>{"", "{", "[]", "null",
                           std::string(100000, '[') + std::string(100000, ']'), valid + "x", valid + "{}",
                           valid.substr(0, valid.size() - 1), "{\"schemaVersion\":01}",
                           "{\"profileId\":\"\xff\"}", "{\"profileId\":\"\\ud800\"}", "{\"a\":1,}",
                           "{\"pendingUi\":{\"id\":\"x\",\"data\":1e999}}"}) {
    auto r = parse_archive(text);
    EXPECT_FALSE(r) << text.substr(0, 10);
  }
  // Values under keys nobody reads are still JSON or the text is refused.
  const std::string open = valid.substr(0, valid.size() - 1) + ",\"extra\": ";
  // `open` is the valid archive without its closing brace, ending in an unknown key that awaits a
  // value. Each bad value is put there and the brace added back, so the only damage lies under a
  // key the reader does not store.
  for (const char* bad : {"[1 2]", "tru", "nul", "{\"x\":}", "01", "-", "1e999", "\"\\q\"", "[[{\"a\":[}]]]"}) {
    auto r = parse_archive(open + bad + "}");
    EXPECT_FALSE(r) << bad;
    if (!r) {
      EXPECT_NE(r.error().find("invalid JSON"), std::string::npos) << bad << ": " << r.error();
    }
  }
  // 300 nested lists are balanced JSON but exceed the reader's depth limit of 256.
  auto nested = parse_archive(open + std::string(300, '[') + std::string(300, ']') + "}");
  EXPECT_FALSE(nested);
  // Under an unknown key 2^64 is accepted, since such numbers only have to fit a double.
  EXPECT_TRUE(parse_archive(open + R"({"a":[1,-2.5e3,true,false,null,"\u00e9"],"b":18446744073709551616})" + "}"));
  // Several required keys are missing, and the first in declared order is the one reported.
  EXPECT_EQ(parse_archive("{}").error(), "missing field `schemaVersion`");
}

}  // namespace
}  // namespace lumo::companionship
