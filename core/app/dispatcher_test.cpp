/*
 * Runs the dispatcher against a fake host and a registry of three commands, covering inline,
 * background, unknown, badly typed, unregistered and throwing calls. Each call writes into its own
 * Answer through capture. Inline results and refusals are checked right after call(), background
 * ones only after wait_tasks.
 */
#include "core/app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/host/fake/fake_host.h"

namespace lumo {
namespace {

// The count is kept beside the flag because a second reply would leave `answered` true and go
// unnoticed.
struct Answer {
  bool answered = false;
  int count = 0;
  std::optional<Result<Json>> result;
};

// The reply holds a reference, so the Answer must outlive the task that runs it.
Reply capture(Answer& a) {
  return [&a](Result<Json> r) {
    a.answered = true;
    ++a.count;
    a.result.emplace(std::move(r));
  };
}

TEST(Dispatcher, AnswersEveryCallExactlyOnce) {
  FakeHost host;
  CommandRegistry registry;
  // Atomic because the body increments it from a background task.
  std::atomic<int> body_runs = 0;
  ASSERT_TRUE(registry.add({"accessory_editing_enabled", {}, RunMode::Inline, [](const Json&) -> Result<Json> { return false; }}));
  ASSERT_TRUE(registry.add({"companion_start", {{"activityId", ArgType::String}, {"targetSeconds", ArgType::Integer}},
                            RunMode::Background, [&](const Json& a) -> Result<Json> {
                              ++body_runs;
                              return Json{{"target", a["targetSeconds"]}};
                            }}));
  ASSERT_TRUE(registry.add({"companion_pause", {{"sessionId", ArgType::String}}, RunMode::Background,
                            [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }}));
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

  // This registry has no row for index_apps, so the call is answered before any decoding. The
  // check asks only that the text names the command.
  d.call("index_apps", Json::object(), capture(missing_module));
  ASSERT_TRUE(missing_module.answered);
  EXPECT_NE(missing_module.result->error().find("index_apps"), std::string::npos);

  d.call("companion_start", Json::parse(R"({"activityId":"work","targetSeconds":1500})"), capture(background));
  d.call("companion_pause", Json::parse(R"({"sessionId":"x"})"), capture(thrown));
  // Both background answers are written by tasks, so reading them before this point would race.
  host.wait_tasks();
  EXPECT_EQ(background.count, 1);
  EXPECT_EQ(background.result->value()["target"], 1500);
  EXPECT_EQ(thrown.count, 1);
  EXPECT_EQ(thrown.result->error(), "boom");
  // Two companion_start calls were made, but the one with a string for targetSeconds stopped in
  // decode_args, which leaves one run.
  EXPECT_EQ(body_runs, 1) << "a decoding failure must never reach the body";
}

}  // namespace
}  // namespace lumo
