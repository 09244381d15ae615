#include "core/app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/app/command_table.h"
#include "core/host/fake/fake_host.h"

namespace lumo {
namespace {

struct Answer {
  bool answered = false;
  int count = 0;
  std::optional<Result<Json>> result;
};

Reply capture(Answer& a) {
  return [&a](Result<Json> r) {
    a.answered = true;
    ++a.count;
    a.result.emplace(std::move(r));
  };
}

TEST(CommandTable, HasAllCommandsWithDistinctNames) {
  auto all = all_commands();
  EXPECT_EQ(all.size(), 37u);
  for (const auto& c : all) {
    EXPECT_EQ(find_command(c.name), &c);
    EXPECT_GE(c.name.size(), 8u);
    EXPECT_LE(c.name.size(), 25u);
  }
  EXPECT_EQ(find_command("Quit_app"), nullptr);
  EXPECT_EQ(find_command("quit_app "), nullptr);
}

TEST(CommandTable, DecodesByKeyAndType) {
  const CommandSpec& start = *find_command("companion_start");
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
  built["targetSeconds"] = 1500;
  EXPECT_TRUE(decode_args(start, built).ok());
  built["targetSeconds"] = -1;
  EXPECT_FALSE(decode_args(start, built).ok());

  // Optional keys may be absent or null and arrive as null.
  auto days = decode_args(*find_command("companion_days"), Json::parse(R"({"activityId":null,"cursor":"abc"})"));
  ASSERT_TRUE(days.ok());
  EXPECT_TRUE((*days)["fromDate"].is_null());
  EXPECT_EQ((*days)["cursor"], "abc");
  EXPECT_FALSE(decode_args(*find_command("companion_days"), Json::parse(R"({"fromDate":20240101})")).ok());
}

TEST(Dispatcher, AnswersEveryCallExactlyOnce) {
  FakeHost host;
  CommandRegistry registry;
  std::atomic<int> body_runs = 0;
  registry.add("accessory_editing_enabled", [](const Json&) -> Result<Json> { return false; });
  registry.add("companion_start", [&](const Json& a) -> Result<Json> {
    ++body_runs;
    return Json{{"target", a["targetSeconds"]}};
  });
  registry.add("companion_pause", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); });
  Dispatcher d(host, registry);

  Answer inline_answer, unknown, bad_type, missing_module, background, thrown;
  d.call("accessory_editing_enabled", Json::object(), capture(inline_answer));
  EXPECT_TRUE(inline_answer.answered) << "inline commands answer before call() returns";
  EXPECT_EQ(inline_answer.result->value(), false);

  d.call("no_such_command", Json::object(), capture(unknown));
  ASSERT_TRUE(unknown.answered);
  EXPECT_EQ(unknown.result->error(), "command no_such_command not found");

  d.call("companion_start", Json::parse(R"({"activityId":"work","targetSeconds":"1500"})"), capture(bad_type));
  ASSERT_TRUE(bad_type.answered);
  EXPECT_FALSE(bad_type.result->ok());

  d.call("index_apps", Json::object(), capture(missing_module));
  ASSERT_TRUE(missing_module.answered);
  EXPECT_NE(missing_module.result->error().find("index_apps"), std::string::npos);

  d.call("companion_start", Json::parse(R"({"activityId":"work","targetSeconds":1500})"), capture(background));
  d.call("companion_pause", Json::parse(R"({"sessionId":"x"})"), capture(thrown));
  host.wait_tasks();
  EXPECT_EQ(background.count, 1);
  EXPECT_EQ(background.result->value()["target"], 1500);
  EXPECT_EQ(thrown.count, 1);
  EXPECT_EQ(thrown.result->error(), "boom");
  EXPECT_EQ(body_runs, 1) << "a decoding failure must never reach the body";
}

}  // namespace
}  // namespace lumo
