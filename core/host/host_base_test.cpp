/*
 * Runs the shared host code on the in-process FakeHost, whose run() returns here, so a test can
 * then play the page or the user itself. Replies stay queued until settle() runs them on the
 * test's thread, which stands for the UI thread.
 */
#include "core/host/host_base.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/host/fake/fake_host.h"
#include "core/host/window_labels.h"

namespace lumo {
namespace {

WindowSpec spec(std::string_view label) {
  WindowSpec s;
  s.label = std::string(label);
  return s;
}

TEST(HostBase, APageHearsOneAnswerOnTheUiThreadHoweverTheCoreReplies) {
  FakeHost host;
  HostCallbacks cb;
  cb.on_page_message = [&](const std::string& label, const Json& message, std::function<void(Result<Json>)> reply) {
    // Answering twice from a pool thread tests both the move to the UI thread and the dropping of
    // the second answer.
    host.spawn([label, message, reply] {
      reply(Json{{"from", label}, {"echo", message}});
      reply(Err{"a second answer"});
    });
  };
  ASSERT_TRUE(host.run({spec(labels::kMain)}, std::move(cb)).ok());

  std::vector<Result<Json>> heard;
  std::thread::id ui = std::this_thread::get_id();
  bool on_ui = true;
  host.page_message("main", 7, [&](Result<Json> r) {
    on_ui = on_ui && std::this_thread::get_id() == ui;
    heard.push_back(std::move(r));
  });
  // Once the pool is idle both replies have been made, so an empty list proves the answer is
  // queued, not merely late.
  host.wait_tasks();
  EXPECT_TRUE(heard.empty()) << "nothing reaches the page before the UI thread runs it";
  host.settle();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(on_ui);
  EXPECT_EQ(heard[0].value(), (Json{{"from", "main"}, {"echo", 7}}));
}

TEST(HostBase, APageMessageBeforeTheCoreIsReadyIsAnswered) {
  FakeHost host;
  std::optional<Result<Json>> heard;
  // Without run() no message handler is set, so receive_message() answers by itself.
  host.page_message("main", Json::object(), [&](Result<Json> r) { heard = std::move(r); });
  host.settle();
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(heard->error(), "the core is not ready");
}

TEST(HostBase, LabelsAreUniqueAndTheProgramEndsWithTheMainWindow) {
  FakeHost host;
  // With empty callbacks no close handler exists, and close_requested() agrees to every close.
  ASSERT_TRUE(host.run({spec(labels::kMain)}, {}).ok());
  ASSERT_TRUE(host.create_window(spec(labels::kSearch)).ok());
  EXPECT_EQ(host.create_window(spec(labels::kSearch)).error(), "a window labelled search already exists");
  EXPECT_EQ(host.window_labels(), (std::vector<std::string>{"main", "search"}));

  EXPECT_TRUE(host.request_close(labels::kSearch));
  EXPECT_EQ(host.window(labels::kSearch), nullptr);
  EXPECT_FALSE(host.exit_status.has_value()) << "only the main window ends the program";
  EXPECT_TRUE(host.create_window(spec(labels::kSearch)).ok()) << "a closed window's label is free again";

  EXPECT_TRUE(host.request_close(labels::kMain));
  EXPECT_EQ(host.exit_status, 0);
}

TEST(HostBase, EventScriptsSurviveTextThatIsNotUtf8) {
  // The byte 0xff never occurs in valid UTF-8; wire_text() turns it into U+FFFD, the bytes ef bf
  // bd expected below.
  const std::string script = delivery_script("app-launch-failed", std::string("/tmp/\xff.desktop"), "search");
  EXPECT_EQ(script,
            "window.__LUMO_HOST__ && window.__LUMO_HOST__._deliver.apply(null, "
            "[\"app-launch-failed\",\"/tmp/\xef\xbf\xbd.desktop\",\"search\"]);");
}

}  // namespace
}  // namespace lumo
