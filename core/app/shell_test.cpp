/*
 * Drives the shell and its page bridge through a fake host, so no desktop is needed. Started runs
 * the shell on that host; tests then send page messages with call() or invoke(), or fire tray and
 * close callbacks directly, and look at what the host recorded. Failures are set up through the
 * fake's fields before the action under test. The PageBridge tests use the same path to check
 * which host operations and events a page may use.
 */
#include "core/app/shell.h"

#include <gtest/gtest.h>

#include "core/app/tray_menu.h"
#include "core/host/fake/fake_host.h"

namespace lumo {
namespace {

// Sends one message as the given window and returns its answer. The answer arrives through a
// callback, so the host is settled before it is read, and the counter catches a message answered
// twice or not at all.
Result<Json> call(Shell& shell, FakeHost& host, const std::string& window, const Json& message) {
  std::optional<Result<Json>> out;
  int answers = 0;
  host.callbacks.on_page_message(window, message, [&](Result<Json> r) {
    ++answers;
    out.emplace(std::move(r));
  });
  host.settle();
  EXPECT_EQ(answers, 1);
  (void)shell;
  return std::move(*out);
}

// Runs a command the way a page in the main window would, so argument decoding and the dispatcher
// are part of the test.
Result<Json> invoke(Shell& shell, FakeHost& host, const std::string& cmd, Json args = Json::object()) {
  return call(shell, host, "main", Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", args}});
}

// The host is declared before the shell because the shell keeps a reference to it; members are
// destroyed in reverse, so the host also outlives the shell.
struct Started {
  FakeHost host;
  Shell shell{host};
  Started() {
    host.monitors_ = {Monitor{"M", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    auto r = host.run(Shell::declared_windows(), shell.callbacks());
    EXPECT_TRUE(r.ok());
  }
};

TEST(Shell, DeclaresTheMainWindow) {
  auto windows = Shell::declared_windows();
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "/index.html");
  EXPECT_EQ(w.title, "Lumo");
  EXPECT_EQ(w.width, 600);
  EXPECT_EQ(w.height, 600);
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_FALSE(w.shadow);
  EXPECT_TRUE(w.visible && w.focused);
}

TEST(Shell, SetupGrabsTheShortcutAndBuildsTheTray) {
  Started s;
  EXPECT_TRUE(s.host.is_hotkey_registered(kSearchShortcut));
  ASSERT_TRUE(s.host.tray_created);
  EXPECT_EQ(s.host.tray.tooltip, "Lumo");
  EXPECT_EQ(s.host.tray.width, 32);
  ASSERT_EQ(s.host.tray.items.size(), 5u);
  // Each label names what a click would do. The main window starts on top, so the first entry
  // offers to undo that, while the other two offer to switch on. The entry with an empty id and
  // label sits between the toggles and quit.
  const char* expected[][2] = {{"always_on_top", "取消置顶"}, {"click_through", "开启点击穿透"},
                               {"autostart", "开启开机自启"}, {"", ""}, {"quit", "退出"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.host.tray.items[i].id, expected[i][0]);
    EXPECT_EQ(s.host.tray.items[i].label, expected[i][1]);
  }
  // A white gear: opaque white teeth, a transparent centre and corners.
  auto px = [&](int x, int y) { return &s.host.tray.rgba[(y * 32 + x) * 4]; };
  // The icon's centre is at (16, 16) and its hole has radius 4.5, so the middle pixel is empty;
  // the corner lies about 22 away, beyond the teeth. Seven pixels to the right falls between the
  // hole and the body radius of 10, so it is fully covered.
  EXPECT_EQ(px(16, 16)[3], 0);
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(16 + 7, 16)[3], 255);
  EXPECT_EQ(px(16 + 7, 16)[0], 255);
}

TEST(Shell, SetupFailsWhenTheShortcutIsTakenOrTheTrayCannotBeMade) {
  {
    FakeHost host;
    // Marks the grab as held elsewhere, so registering it fails inside setup().
    host.taken_hotkeys = {std::string(kSearchShortcut)};
    Shell shell(host);
    auto r = host.run(Shell::declared_windows(), shell.callbacks());
    ASSERT_FALSE(r.ok());
    // The message must name the shortcut, as that is what the user has to free.
    EXPECT_NE(r.error().find("Ctrl+Shift+Space"), std::string::npos);
    EXPECT_EQ(host.window("main"), nullptr) << "no window stays open after a failed start";
  }
  {
    FakeHost host;
    // Here the shortcut is grabbed first and only the tray step fails, which must still fail the
    // whole start.
    host.tray_error = "no tray";
    Shell shell(host);
    EXPECT_FALSE(host.run(Shell::declared_windows(), shell.callbacks()).ok());
  }
}

TEST(Shell, ExitPathsRunTheCheckpoint) {
  Started s;
  int checkpoints = 0;
  std::optional<std::string> failure = "磁盘已满";
  Module ledger;
  ledger.name = "ledger";
  // The step reads failure by reference, so the test can switch from failing to succeeding without
  // registering another module.
  ledger.before_exit = [&]() -> Status {
    ++checkpoints;
    if (failure) return Err{*failure};
    return Ok();
  };
  // Adding the module after the start works for this test because before-exit steps are looked up
  // when they run. A setup step added this late would not be run, as setup() is already over.
  ASSERT_TRUE(s.shell.add_module(std::move(ledger)));

  // Closing the main window: a failed checkpoint keeps it and tells the page.
  EXPECT_FALSE(s.host.request_close("main"));
  EXPECT_NE(s.host.window("main"), nullptr);
  auto events = s.host.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "companionship-save-error");
  EXPECT_EQ(events[0].payload, "磁盘已满");

  // quit_app answers the text, without an event; the tray's quit sends the event.
  s.host.clear_events();
  auto r = invoke(s.shell, s.host, "quit_app");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "磁盘已满");
  EXPECT_TRUE(s.host.events().empty());
  s.host.callbacks.on_tray_item("quit");
  EXPECT_EQ(s.host.events().size(), 1u);
  // Neither failed quit may have reached the host's exit.
  EXPECT_FALSE(s.host.exit_status.has_value());

  failure.reset();
  EXPECT_TRUE(invoke(s.shell, s.host, "quit_app").ok());
  EXPECT_EQ(s.host.exit_status, 0);
  EXPECT_TRUE(s.host.request_close("main"));
  // One run for each attempt: the refused close, the failed quit_app, the failed tray quit, the
  // successful quit_app and the allowed close.
  EXPECT_EQ(checkpoints, 5);
}

// With no steps registered the before-exit run succeeds at once, so quitting goes straight to the
// host.
TEST(Shell, QuitsWithoutACheckpointRegistered) {
  Started s;
  EXPECT_TRUE(invoke(s.shell, s.host, "quit_app").ok());
  EXPECT_EQ(s.host.exit_status, 0);
}

TEST(Shell, TrayTogglesOnlyReportTheChoice) {
  Started s;
  s.host.callbacks.on_tray_item("click_through");
  auto events = s.host.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tray-action");
  EXPECT_EQ(events[0].payload, "click_through");
  // Label and window are both unchanged: choosing the item sends an event, and it is left to a
  // page to act on it.
  EXPECT_EQ(s.host.tray_labels["click_through"], "开启点击穿透");
  EXPECT_FALSE(s.host.fake_window("main")->ignores_cursor_events());
}

TEST(Shell, TrayAndWindowCommands) {
  Started s;
  // The three values are independent states; each picks the label for the opposite action, so true
  // for clickThrough gives the label that turns it off.
  ASSERT_TRUE(invoke(s.shell, s.host, "sync_tray", {{"alwaysOnTop", true}, {"clickThrough", true}, {"autostart", true}}).ok());
  EXPECT_EQ(s.host.tray_labels["always_on_top"], "取消置顶");
  EXPECT_EQ(s.host.tray_labels["click_through"], "关闭点击穿透");
  EXPECT_EQ(s.host.tray_labels["autostart"], "关闭开机自启");
  ASSERT_TRUE(invoke(s.shell, s.host, "sync_tray", {{"alwaysOnTop", false}, {"clickThrough", false}, {"autostart", false}}).ok());
  EXPECT_EQ(s.host.tray_labels["always_on_top"], "窗口置顶");

  ASSERT_TRUE(invoke(s.shell, s.host, "set_main_click_through", {{"enabled", true}}).ok());
  EXPECT_TRUE(s.host.fake_window("main")->ignores_cursor_events());
  ASSERT_TRUE(invoke(s.shell, s.host, "set_main_always_on_top", {{"enabled", false}}).ok());
  EXPECT_FALSE(s.host.fake_window("main")->is_always_on_top());
  EXPECT_EQ(invoke(s.shell, s.host, "accessory_editing_enabled").value(), false);

  // Without a main window the toggles still answer null.
  s.host.fake_window("main")->closed_ = true;
  EXPECT_TRUE(invoke(s.shell, s.host, "set_main_click_through", {{"enabled", false}}).value().is_null());
}

TEST(Shell, AccessoryEditingFollowsTheDeveloperSwitch) {
  FakeHost host;
  Shell shell(host, app_catalog(), ShellOptions{.accessory_editing = true});
  ASSERT_TRUE(host.run(Shell::declared_windows(), shell.callbacks()).ok());
  EXPECT_EQ(invoke(shell, host, "accessory_editing_enabled").value(), true);
}

TEST(Shell, SetAutostart) {
  Started s;
  auto& a = s.host.autostart_;

  // Start from the enabled state, so asking for enabled must find nothing to do.
  a.enabled = true;
  EXPECT_EQ(invoke(s.shell, s.host, "set_autostart", {{"enabled", true}}).value(), true);
  EXPECT_EQ(a.changes, 0) << "already in effect: the registration is not touched";

  EXPECT_EQ(invoke(s.shell, s.host, "set_autostart", {{"enabled", false}}).value(), false);
  EXPECT_FALSE(a.enabled);
  EXPECT_EQ(invoke(s.shell, s.host, "get_autostart").value(), false);

  // The fake now accepts a change without applying it. The state is off from the step above, so
  // reading it back differs from the request and gives the error text.
  a.ignore_changes = true;
  EXPECT_EQ(invoke(s.shell, s.host, "set_autostart", {{"enabled", true}}).error(), "开机自启状态未生效，请检查系统设置");
  a.ignore_changes = false;
  // Now the change itself fails, and its own text must come through instead of the read-back
  // message.
  a.change_error = "permission denied";
  EXPECT_EQ(invoke(s.shell, s.host, "set_autostart", {{"enabled", true}}).error(), "permission denied");
  // A state that cannot be read is an error, not a false.
  a.read_error = "unreadable";
  EXPECT_EQ(invoke(s.shell, s.host, "get_autostart").error(), "unreadable");
}

TEST(PageBridge, OnlyGrantedHostOperationsRun) {
  Started s;
  auto op = [&](const std::string& name, Json args = Json::object()) {
    return call(s.shell, s.host, "main", Json{{"kind", "op"}, {"op", name}, {"args", args}});
  };
  // Includes window operations close to the granted ones, operations of other kinds and an empty
  // name; all must be refused with the same wording.
  for (const char* refused : {"window.set_size", "window.minimize", "window.set_decorations", "window.set_title",
                              "window.create", "fs.read_file", "shell.execute", ""}) {
    auto r = op(refused);
    ASSERT_FALSE(r.ok()) << refused;
    EXPECT_NE(r.error().find("not allowed"), std::string::npos);
  }
  ASSERT_TRUE(op("window.set_position", {{"x", 40}, {"y", 50}}).ok());
  // Setting the position must reach the window itself, not just be answered.
  EXPECT_EQ(s.host.fake_window("main")->outer_rect().x, 40);
  EXPECT_EQ(op("window.scale_factor").value(), 1.0);
  EXPECT_EQ(op("window.outer_position").value()["y"], 50);
  ASSERT_TRUE(op("window.set_ignore_cursor_events", {{"enabled", true}}).ok());
  EXPECT_TRUE(s.host.fake_window("main")->ignores_cursor_events());

  // Refused schemes, the program's own pages among them, and a text with no scheme at all.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "lumo://app/index.html", "nocolon"})
    EXPECT_FALSE(op("opener.open_url", {{"url", url}}).ok()) << url;
  // The upper-case scheme shows that the comparison ignores case.
  for (const char* url : {"https://example.org/", "HTTP://example.org", "mailto:a@b.c", "tel:123"})
    EXPECT_TRUE(op("opener.open_url", {{"url", url}}).ok()) << url;
  // Only the four accepted addresses reached the host; a refused one must not be opened and then
  // reported as an error.
  EXPECT_EQ(s.host.opened_uris.size(), 4u);
}

TEST(PageBridge, PagesCannotTakeTheCoreShortcutUnderAnySpelling) {
  Started s;
  auto op = [&](const std::string& window, const std::string& name, Json args) {
    return call(s.shell, s.host, window, Json{{"kind", "op"}, {"op", name}, {"args", args}});
  };
  // The same keys with the modifiers in another order, under other names, in other letter case, in
  // the plus notation and with an added Release marker. Comparing the text alone would let some of
  // these through.
  for (const char* spelling : {"<Ctrl><Shift>space", "<Control><Shift>space", "<Shift><Primary>space",
                               "<ctrl><shift>Space", "Ctrl+Shift+Space", "<Ctrl><Shift><Release>space"}) {
    for (const std::string name : {"shortcut.unregister", "shortcut.register"}) {
      // Both windows are tried, so the refusal does not depend on which page asks.
      for (const char* window : {"main", "search"}) {
        auto r = op(window, name, {{"shortcut", spelling}});
        ASSERT_FALSE(r.ok()) << name << " " << spelling;
        EXPECT_EQ(r.error(), "host operation " + name + " is not allowed");
      }
    }
  }
  // The single grab is the one made in setup().
  ASSERT_EQ(s.host.hotkeys.size(), 1u) << "no second grab under another spelling";
  EXPECT_TRUE(s.host.is_hotkey_registered(kSearchShortcut));
  // Asking about the shortcut is allowed, and a different spelling still finds it.
  EXPECT_EQ(op("main", "shortcut.is_registered", {{"shortcut", "<Ctrl><Shift>space"}}).value(), true);

  // Other shortcuts stay the pages' to use; pressing one is reported as an event.
  ASSERT_TRUE(op("main", "shortcut.register", {{"shortcut", "<Ctrl><Alt>k"}}).ok());
  s.host.press_hotkey("<Ctrl><Alt>k");
  ASSERT_EQ(s.host.events().size(), 1u);
  EXPECT_EQ(s.host.events()[0].name, "global-shortcut");
  // The payload carries the spelling the page registered, so the page can match it.
  EXPECT_EQ(s.host.events()[0].payload, "<Ctrl><Alt>k");
  ASSERT_TRUE(op("main", "shortcut.unregister", {{"shortcut", "<Ctrl><Alt>k"}}).ok());
  EXPECT_FALSE(s.host.is_hotkey_registered("<Ctrl><Alt>k"));

  // Arguments are decoded like a command's; a window the grants do not name gets nothing.
  EXPECT_NE(op("main", "window.set_position", {{"x", "40"}, {"y", 1}}).error().find("`x`"), std::string::npos);
  // A number of the right type can still be refused: 1e9 is too large for a position, and the
  // error names the argument.
  EXPECT_EQ(op("main", "window.set_position", {{"x", 1e9}, {"y", 1}}).error(), "argument out of range: x");
  EXPECT_EQ(op("elsewhere", "window.title", Json::object()).error(), "host operation window.title is not allowed");
}

TEST(PageBridge, EventsAreBroadcastOrTargeted) {
  Started s;
  // Without a target the event goes to everyone, which the host records as an empty target string.
  ASSERT_TRUE(call(s.shell, s.host, "search", Json{{"kind", "emit"}, {"event", "lumo-pref-request"}, {"payload", {{"key", "clickThrough"}, {"value", true}}}}).ok());
  ASSERT_TRUE(call(s.shell, s.host, "main", Json{{"kind", "emit"}, {"event", "x"}, {"payload", 1}, {"target", "search"}}).ok());
  auto events = s.host.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].payload["value"], true);
  EXPECT_EQ(events[1].target, "search");
  // An unknown kind and a message that is not an object get an error answer; call() also checks
  // that exactly one answer comes back.
  EXPECT_FALSE(call(s.shell, s.host, "main", Json{{"kind", "bogus"}}).ok());
  EXPECT_FALSE(call(s.shell, s.host, "main", Json::array()).ok());
}

}  // namespace
}  // namespace lumo
