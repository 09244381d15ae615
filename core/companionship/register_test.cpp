// The ledger as the pages and the shell see it: command calls through the shell's
// page-message path and dispatcher, events on the host, and the exit paths.
#include "core/companionship/register.h"

#include <gtest/gtest.h>

#include "core/app/shell.h"
#include "core/companionship/test_support.h"
#include "core/host/fake/fake_host.h"
#include "core/platform/fault_file_system.h"

namespace lumo {
namespace {

using companionship::Store;

// Joins the module to a fake host, a fake clock and a real Store over the given file system, then
// runs the shell, so a test can act as the page or the window system and still look at the store
// directly.
struct App {
  explicit App(FileSystem& fs, std::string folder) : store(std::make_shared<Store>(fs, folder, [this](std::string_view e, const Json& p) { host.emit(e, p); })) {
    EXPECT_TRUE(shell.add_module(companionship_module(Emitter(host), store, clock)));
    host.monitors_ = {Monitor{"M", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    EXPECT_TRUE(host.run(Shell::declared_windows(), shell.callbacks()).ok());
  }
  // Arguments travel as text from the page, as they would over the transport.
  Result<Json> invoke(const std::string& cmd, const Json& built = Json::object()) {
    Json args = Json::parse(built.dump());
    std::optional<Result<Json>> out;
    // Counted so that a command answering twice, or not at all, fails here and not in some later
    // check.
    int answers = 0;
    host.callbacks.on_page_message("main", Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", args}},
                                   [&](Result<Json> r) {
                                     ++answers;
                                     out.emplace(std::move(r));
                                   });
    // The rows run in the background and need not answer inside on_page_message, so the answer is
    // read only after the host has settled.
    host.settle();
    EXPECT_EQ(answers, 1) << cmd;
    return out ? std::move(*out) : Result<Json>(Err{"no answer"});
  }
  // Hands out the names gathered since the last call and clears them. A call with an unused result
  // therefore just discards earlier events.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : host.events()) out.push_back(e.name);
    host.clear_events();
    return out;
  }

  // Members are built in this order: the shell takes the host, and the store's sink emits into it.
  FakeHost host;
  Shell shell{host};
  FakeClock clock{1'780'000'000'000};
  std::shared_ptr<Store> store;
};

TEST(CompanionshipCommands, SessionRoundTripThroughTheDispatcher) {
  companionship::testing::TempDir dir;
  App app(os_file_system(), dir.path() + "/companionship-production");

  auto restored = app.invoke("companion_restore");
  ASSERT_TRUE(restored) << restored.error();
  // Revision 0 is the value before the commit; the save event checked below shows that the archive
  // was written nonetheless.
  EXPECT_EQ((*restored)["revision"], 0);
  EXPECT_EQ((*restored)["current"], nullptr);
  EXPECT_EQ(app.event_names(), std::vector<std::string>{"companionship-updated"});

  // One second below the smallest target. The text arrives without the guarded() prefix, as it is
  // an ordinary refusal.
  EXPECT_EQ(app.invoke("companion_start", {{"activityId", "work"}, {"targetSeconds", 299}}).error(), "无效的陪伴类型或时长");
  auto started = app.invoke("companion_start", {{"activityId", "work"}, {"targetSeconds", 300}});
  ASSERT_TRUE(started) << started.error();
  const std::string id = (*started)["sessionId"];
  EXPECT_EQ((*started)["activeIntervals"], Json::array());

  app.clock.advance(20'000);
  EXPECT_EQ(app.invoke("companion_checkpoint", {{"sessionId", id}}).value(), nullptr);
  app.clock.advance(10'000);
  auto paused = app.invoke("companion_pause", {{"sessionId", id}});
  ASSERT_TRUE(paused);
  // 20 s counted by the checkpoint plus 10 s counted by the pause.
  EXPECT_EQ((*paused)["activeMs"], 30'000);
  auto resumed = app.invoke("companion_resume", {{"sessionId", id}});
  ASSERT_TRUE(resumed);
  EXPECT_EQ((*resumed)["paused"], false);
  // Active time would now come to 30 + 280 = 310 s; the target caps it, hence the 300 effective
  // seconds below.
  app.clock.advance(280'000);
  app.event_names();

  auto done = app.invoke("companion_finalize", {{"sessionId", id}, {"reason", "completed"}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ((*done)["replayed"], false);
  EXPECT_EQ((*done)["record"]["effectiveSeconds"], 300);
  EXPECT_EQ((*done)["settlement"]["actualDelta"], 1);
  // The order is fixed: the store announces the save during the commit, and finalize sends its own
  // event after the lock is released.
  EXPECT_EQ(app.event_names(), (std::vector<std::string>{"companionship-updated", "affinity-updated"}));

  // The other reason changes nothing: the finished session is found in the history first, and no
  // save means no event.
  auto again = app.invoke("companion_finalize", {{"sessionId", id}, {"reason", "stopped"}});
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["replayed"], true);
  EXPECT_EQ((*again)["record"], (*done)["record"]);
  EXPECT_TRUE(app.event_names().empty());

  // Finalize emptied the current session, so the error is the one for no session, not the one for
  // a changed session.
  EXPECT_EQ(app.invoke("companion_pause", {{"sessionId", id}}).error(), "没有陪伴会话");
}

TEST(CompanionshipCommands, QuitAndCloseRunTheExitCheckpoint) {
  companionship::testing::TempDir dir;
  App app(os_file_system(), dir.path() + "/companionship-production");
  ASSERT_TRUE(app.invoke("companion_restore"));
  auto started = app.invoke("companion_start", {{"activityId", "movie"}, {"targetSeconds", 1800}});
  const std::string id = (*started)["sessionId"];
  app.clock.advance(42'000);

  EXPECT_TRUE(app.host.request_close("main"));
  // Closing the main window has already run the exit checkpoint, so the 42 s are counted and saved
  // although no command asked for it.
  auto a = app.store->read_snapshot();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->cleanExit);
  EXPECT_TRUE(a->current->paused);
  EXPECT_EQ(a->current->activeMs, 42'000u);
  EXPECT_EQ(a->current->recoveryKind, "normal");

  // The second exit checkpoint finds the session paused and counts nothing, but it still commits,
  // which explains the revision going up by one.
  ASSERT_TRUE(app.invoke("quit_app"));
  EXPECT_EQ(app.host.exit_status, 0);
  EXPECT_EQ(app.store->read_snapshot()->revision, a->revision + 1);
}

TEST(CompanionshipCommands, AFailedExitSaveKeepsTheProgramRunningAndReportsTheText) {
  FaultFileSystem fs;
  App app(fs, "/data/companionship-production");
  ASSERT_TRUE(app.invoke("companion_restore"));
  ASSERT_TRUE(app.invoke("companion_start", {{"activityId", "work"}, {"targetSeconds", 1800}}));
  app.event_names();

  const std::string text = FaultFileSystem::kInjectedError;
  // Steps of an exit checkpoint: snapshot (stat, read), load (stat, read), then the
  // save: create the folder, write the temporary copy (6), ...
  // quit_app: the text is the answer; no event.
  fs.arm_failure(6);
  // The text has no "exit checkpoint failed" prefix, so the failure came back as an error Status
  // and not as an exception.
  EXPECT_EQ(app.invoke("quit_app").error(), text);
  EXPECT_FALSE(app.host.exit_status);
  // Tray quit and closing: the event carries the text and the program stays.
  fs.arm_failure(6);
  app.host.callbacks.on_tray_item("quit");
  fs.arm_failure(6);
  EXPECT_FALSE(app.host.request_close("main"));
  auto events = app.host.events();
  // Three exits failed but only two events exist, because quit_app gave the text to its caller.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "companionship-save-error");
    EXPECT_EQ(e.payload, text);
  }
  EXPECT_FALSE(app.host.exit_status);
  // The save failed at the temporary copy, so the archive still holds the cleanExit = false
  // written by the restore.
  EXPECT_FALSE(app.store->read_snapshot()->cleanExit);
}

}  // namespace
}  // namespace lumo
