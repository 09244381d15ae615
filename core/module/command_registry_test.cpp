/*
 * Exercises the two halves of command handling without a host: which rows the registry accepts,
 * and which arguments decode_args lets through to a body. Refusals are checked by their error text
 * as well as by their status, since that text must name the cause.
 */
#include "core/module/command_registry.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Each body returns its own number, so a test can tell which of two rows was kept.
CommandBody answer(int n) {
  return [n](const Json&) -> Result<Json> { return n; };
}

TEST(CommandRegistry, RefusesUnknownNamesSecondBodiesAndMissingBodies) {
  CommandRegistry r;
  ASSERT_TRUE(r.add({"get_autostart", {}, RunMode::Inline, answer(1)}).ok());

  auto twice = r.add({"get_autostart", {}, RunMode::Inline, answer(2)});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "command get_autostart has two bodies");
  EXPECT_EQ(r.find("get_autostart")->body(Json::object()).value(), 1) << "the first body stays";

  // Lookup is exact: a capital letter or a trailing space already makes a name unknown.
  for (const char* unknown : {"no_such_command", "Get_autostart", "get_autostart ", ""}) {
    auto s = r.add({unknown, {}, RunMode::Inline, answer(3)});
    ASSERT_FALSE(s.ok()) << unknown;
    EXPECT_NE(s.error().find("command table"), std::string::npos);
    EXPECT_EQ(r.find(unknown), nullptr);
  }
  // The name is in the catalog and still free, so the empty body is the only reason to refuse this
  // row.
  EXPECT_FALSE(r.add({"set_autostart", {}, RunMode::Inline, nullptr}).ok());
  EXPECT_EQ(r.size(), 1u);
}

TEST(CommandRegistry, DecodesByKeyAndType) {
  // The body can stay empty because decoding reads only the row's name and argument list.
  const CommandRow start{"companion_start", {{"activityId", ArgType::String}, {"targetSeconds", ArgType::Integer}}, RunMode::Background, {}};
  // Each case pairs a JSON text with a fragment its error must contain. The two largest numbers
  // mark the upper limit: 18446744073709551615 is 2^64-1 and fits, while one more is parsed as a
  // floating-point value and refused.
  struct Case {
    const char* args;
    const char* error_fragment;  // nullptr: accepted
  } cases[] = {
      {R"({"activityId":"work","targetSeconds":1500})", nullptr},
      {R"({"activityId":"work","targetSeconds":1500,"extra":true})", nullptr},
      {R"({"activityId":"work","targetSeconds":18446744073709551615})", nullptr},
      {R"({"activityId":"work","targetSeconds":"1500"})", "targetSeconds"},
      {R"({"activityId":"work","targetSeconds":-1})", "targetSeconds"},
      {R"({"activityId":"work","targetSeconds":1.5})", "targetSeconds"},
      {R"({"activityId":"work","targetSeconds":18446744073709551616})", "targetSeconds"},
      {R"({"activityId":"work"})", "targetSeconds"},
      {R"({"activityId":null,"targetSeconds":1})", "activityId"},
      {R"({"activityId":5,"targetSeconds":1})", "activityId"},
      {R"([1,2])", "object"},
  };
  for (const auto& c : cases) {
    auto r = decode_args(start, Json::parse(c.args));
    if (!c.error_fragment) {
      EXPECT_TRUE(r.ok()) << c.args;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.args;
    EXPECT_NE(r.error().find(c.error_fragment), std::string::npos) << r.error();
    if (std::string(c.error_fragment) != "object") {
      EXPECT_NE(r.error().find("companion_start"), std::string::npos) << r.error();
    }
  }

  // A whole number is accepted however the document came to hold it.
  Json built = Json::object();
  built["activityId"] = "work";
  // Assigning an int stores a signed number, whereas the parser stores 1500 as unsigned, so this
  // takes the other branch of the Integer check.
  built["targetSeconds"] = 1500;
  EXPECT_TRUE(decode_args(start, built).ok());
  built["targetSeconds"] = -1;
  EXPECT_FALSE(decode_args(start, built).ok());

  // Optional keys may be absent or null and arrive as null.
  const CommandRow days{"companion_days",
                        {{"activityId", ArgType::String, true}, {"fromDate", ArgType::String, true},
                         {"toDate", ArgType::String, true}, {"cursor", ArgType::String, true}},
                        RunMode::Background,
                        {}};
  // Covers both ways to leave out an optional key: activityId is null, while fromDate and toDate
  // are absent.
  auto decoded = decode_args(days, Json::parse(R"({"activityId":null,"cursor":"abc"})"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE((*decoded)["fromDate"].is_null());
  EXPECT_EQ((*decoded)["cursor"], "abc");
  // Optional permits absence or null, not another type: a number for a String key is still
  // refused.
  EXPECT_FALSE(decode_args(days, Json::parse(R"({"fromDate":20240101})")).ok());
}

}  // namespace
}  // namespace lumo
