/*
 * Drives the search window through a fake host: shortcut presses and commands go in, and window
 * rectangles, visibility and events are compared. The test thread plays the UI thread, so
 * dispatched work advances when the test calls run_ui, which lets a test hold a step back on
 * purpose. The fixture wires the real module into a command registry and a hotkey; the racing test
 * builds a host of its own, and the last test a SearchWindows without the module. Expected
 * rectangles are in physical pixels and mostly written out as the centring sums.
 */
#include "core/search/search_window.h"

#include <cmath>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/module/command_registry.h"
#include "core/host/fake/fake_host.h"
#include "core/search/register.h"
#include "core/search/window_geometry.h"

namespace lumo::search {
namespace {

using namespace std::chrono_literals;

// A host that counts window creations, to show the window is made only once.
class CountingHost : public FakeHost {
 public:
  Result<Window*> create_window(const WindowSpec& spec) override {
    // Counts attempts, so a creation refused through window_error is included.
    ++created;
    return FakeHost::create_window(spec);
  }
  std::atomic<int> created{0};
};

Monitor monitor(const char* name, Rect geometry, Rect work, double scale = 1.0) { return {name, geometry, work, scale}; }

// Both work areas are 40 pixels shorter than their screens, so centring in the whole screen would
// land 20 pixels too low and be noticed.
const Monitor kLeft = monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040});
const Monitor kRight = monitor("right", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400});

class SearchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.monitors_ = {kLeft, kRight};
    // m goes away at the end of SetUp; the rows and the handler taken from it keep the window
    // state alive.
    Module m = search_module(host);
    ASSERT_TRUE(registry.add_all(std::move(m.commands)));
    host.hotkeys["<Ctrl><Shift>space"] = m.shortcut;
  }

  // Plays the UI thread until every worker (and what it dispatched) has finished.
  void pump() {
    // wait_tasks blocks until the workers are done, and they may be waiting for this thread, so it
    // gets a thread of its own while the queue is served here. Work dispatched at the last moment
    // can remain, so the loop ends only when one more run_ui finds nothing.
    for (;;) {
      auto done = std::async(std::launch::async, [&] { host.wait_tasks(); });
      while (done.wait_for(1ms) != std::future_status::ready) host.run_ui();
      if (host.run_ui() == 0) return;
    }
  }
  void press() {
    host.press_hotkey("<Ctrl><Shift>space");
    pump();
  }
  // Runs the body on the current thread, whatever run mode the row names.
  Result<Json> call(const char* name, Json args = Json::object()) { return registry.find(name)->body(args); }
  // A blocking command, run on a worker while this thread plays the UI thread.
  Result<Json> call_blocking(const char* name) {
    // Called directly on this thread, open_settings would wait for a UI queue that nobody is
    // serving.
    auto r = std::async(std::launch::async, [&] { return call(name); });
    while (r.wait_for(1ms) != std::future_status::ready) host.run_ui();
    return r.get();
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (auto& e : host.events()) out.push_back(e.name);
    return out;
  }
  FakeWindow* win() { return host.fake_window(kLabel); }

  // Declared before registry and so destroyed after it: the rows there hold a state that refers to
  // this host.
  CountingHost host;
  CommandRegistry registry;
};

using Names = std::vector<std::string>;

TEST(WindowGeometry, RoundingAndCentring) {
  // Halves round away from zero, NaN becomes 0, and values beyond int stop at its limits.
  EXPECT_EQ(round_physical(107.5), 108);
  EXPECT_EQ(round_physical(-107.5), -108);
  EXPECT_EQ(round_physical(NAN), 0);
  EXPECT_EQ(round_physical(1e12), 2147483647);
  EXPECT_EQ(round_physical(-1e12), -2147483647 - 1);
  // (999 - 1080) / 2 truncates toward zero: -40, not -41.
  EXPECT_EQ(centre_in({0, 0, 999, 1000}, 1080, 86), (std::pair{-40, 457}));
  EXPECT_EQ(centre_in({-1920, 0, 1920, 1080}, 1080, 86), (std::pair{-1500, 497}));
  // Half the width difference is over a thousand million; added to an edge this close to the
  // largest int, it has to stop at the limit.
  EXPECT_EQ(centre_in({2147483000, 0, 100, 100}, -2147483647 - 1, 0).first, 2147483647);

  // Of the 400 pixels of width, 120 lie on the left monitor and 280 on the right.
  EXPECT_EQ(nearest_monitor({kLeft, kRight}, {1800, 100, 400, 300})->name, "right");  // overlaps right more
  EXPECT_EQ(nearest_monitor({kLeft, kRight}, {100, 2000, 50, 50})->name, "left");     // below both, nearer left
  EXPECT_FALSE(nearest_monitor({}, {0, 0, 1, 1}));
}

TEST_F(SearchWindowTest, ShortcutCreatesTogglesAndRecentres) {
  host.foreground_ = Rect{2200, 100, 800, 600};  // on the right monitor
  host.press_hotkey("<Ctrl><Shift>space");
  host.foreground_ = Rect{10, 10, 100, 100};  // focus moves before the worker runs
  pump();
  FakeWindow* w = win();
  ASSERT_NE(w, nullptr);
  const WindowSpec& s = w->spec_;
  EXPECT_EQ(s.page, "/search.html");
  EXPECT_EQ(s.title, "Lumo 搜索");
  EXPECT_EQ((std::tuple{s.width, s.height, s.resizable, s.transparent, s.decorations, s.always_on_top, s.skip_taskbar,
                        s.shadow, s.visible, s.focused}),
            (std::tuple{1080, 86, false, true, false, true, true, false, false, true}));
  EXPECT_TRUE(w->visible_);
  EXPECT_TRUE(w->focused_);
  // x is 1920 + 740 and y is 657, on the right monitor: the rectangle noted at the key press
  // counts, not the later one on the left.
  EXPECT_EQ(w->rect_, (Rect{1920 + (2560 - 1080) / 2, (1400 - 86) / 2, 1080, 86}));
  EXPECT_EQ(event_names(), Names{"search-focus-input"});

  // The window is visible now, so this press hides it and sends no further event.
  press();
  EXPECT_FALSE(w->visible_);
  EXPECT_EQ(event_names(), Names{"search-focus-input"});

  host.foreground_ = Rect{10, 10, 100, 100};
  press();
  EXPECT_TRUE(w->visible_);
  EXPECT_EQ(w->rect_, (Rect{(1920 - 1080) / 2, (1040 - 86) / 2, 1080, 86}));
  EXPECT_EQ(event_names(), (Names{"search-focus-input", "search-focus-input"}));
  EXPECT_EQ(host.created, 1);
}

TEST_F(SearchWindowTest, ShortcutWithoutFocusedWindowOrCreationFailure) {
  host.window_error = "no display";
  press();
  EXPECT_EQ(win(), nullptr);
  EXPECT_TRUE(host.events().empty());

  host.window_error.reset();
  host.foreground_.reset();  // nothing focused: the window's own monitor is used
  press();
  ASSERT_NE(win(), nullptr);
  EXPECT_EQ(win()->rect_.x, (1920 - 1080) / 2);
  // The refused attempt and the successful one: a failed creation is not recorded, so the next
  // press tries again.
  EXPECT_EQ(host.created, 2);
}

TEST_F(SearchWindowTest, PreparationSizesAndCentresInTheWorkArea) {
  struct Case {
    const char* what;
    double height;
    Monitor m;
    Rect expected;  // physical
  };
  // At scale 1.5 the limit is 1080 / 1.5 - 48 = 672 logical, or 1008 physical. At 1.25 the height
  // of 86 is 107.5 physical and rounds to 108. In the tiny work area the window is wider than the
  // space, so (999 - 1080) / 2 gives -40, and (100 - 86) / 2 gives 7.
  const Case cases[] = {
      {"plain", 400, kLeft, {420, 320, 1080, 400}},
      {"scale 1.5 clamps to work area", 2000, monitor("hi", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.5),
       {(1920 - 1620) / 2, (1080 - 1008) / 2, 1620, 1008}},
      {"scale 1.25 rounds half away", 86, monitor("q", {0, 0, 2000, 1200}, {0, 30, 2000, 1170}, 1.25),
       {(2000 - 1350) / 2, 30 + (1170 - 108) / 2, 1350, 108}},
      {"tiny request", 10, kLeft, {420, (1040 - 86) / 2, 1080, 86}},
      {"tiny work area keeps 86", 500, monitor("tiny", {-1920, 0, 999, 100}, {-1920, 0, 999, 100}),
       {-1920 - 40, 7, 1080, 86}},
  };
  press();
  FakeWindow* w = win();
  ASSERT_NE(w, nullptr);
  for (const auto& c : cases) {
    w->monitor_ = c.m;
    w->scale_ = c.m.scale;
    // Shown again for each case, so the check below proves that the preparation hides it.
    w->visible_ = true;
    auto r = call("prepare_search_window", {{"height", c.height}});
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_TRUE(r->is_null());
    EXPECT_FALSE(w->visible_) << c.what;
    EXPECT_EQ(w->rect_, c.expected) << c.what;
  }
  w->monitor_ = kLeft;
  w->scale_ = 1;
  ASSERT_TRUE(call("prepare_settings_window").ok());
  EXPECT_EQ(w->rect_, (Rect{420, (1040 - 820) / 2, 1080, 820}));
}

TEST_F(SearchWindowTest, CommandErrors) {
  EXPECT_EQ(call("prepare_search_window", {{"height", 100}}).error(), "搜索窗口不存在");
  EXPECT_EQ(call("prepare_settings_window").error(), "搜索窗口不存在");
  EXPECT_EQ(call("show_prepared_window").error(), "搜索窗口不存在");
  // Without a window, resizing and closing answer null where preparing and showing are errors.
  EXPECT_TRUE(call("resize_search", {{"height", 100}})->is_null());
  EXPECT_TRUE(call("close_command")->is_null());
  // There is still no window, so these texts also show that the height is checked before the
  // lookup.
  EXPECT_EQ(call("prepare_search_window", {{"height", NAN}}).error(), "invalid search height");
  EXPECT_EQ(call("resize_search", {{"height", INFINITY}}).error(), "invalid search height");

  press();
  FakeWindow* w = win();
  // Both sources must go: the window's own monitor is tried first, then the host's primary one.
  w->monitor_.reset();
  host.monitors_.clear();
  EXPECT_EQ(call("prepare_search_window", {{"height", 100}}).error(), "未找到显示器");
  // Hiding is the first step of a preparation, so its refusal is reported before the missing
  // monitor is noticed.
  w->fail_next_ = "hide refused";
  EXPECT_EQ(call("prepare_settings_window").error(), "hide refused");
  w->fail_next_ = "show refused";
  EXPECT_EQ(call("show_prepared_window").error(), "show refused");
  w->fail_next_ = "hide refused";
  EXPECT_TRUE(call("close_command")->is_null());
  ASSERT_TRUE(call("show_prepared_window").ok());
  EXPECT_TRUE(w->visible_ && w->focused_);
  EXPECT_TRUE(call("close_command")->is_null());
  EXPECT_FALSE(w->visible_);
}

TEST_F(SearchWindowTest, ResizeClampsAndRecentresOnlyWhenCollapsed) {
  press();
  FakeWindow* w = win();
  const Monitor hi = monitor("hi", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.5);
  w->monitor_ = hi;
  host.monitors_ = {hi};
  w->scale_ = 1.5;
  ASSERT_TRUE(call("resize_search", {{"height", 10}}).ok());
  // The request of 10 is raised to 86 logical, which is 129 physical.
  EXPECT_EQ(w->rect_.height, int(86 * 1.5 + 0.5));

  // Collapsed (129 physical / 1.5 = 86): resized and, the size having taken effect,
  // centred.
  ASSERT_TRUE(call("resize_search", {{"height", 2000}}).ok());
  EXPECT_EQ(w->rect_, (Rect{(1920 - 1620) / 2, (1080 - 1008) / 2, 1620, 1008}));  // 1080 x min(820, 1080 / 1.5 - 48 = 672) logical
  EXPECT_EQ(w->last_height_limit_, std::chrono::milliseconds(kResizeSettleMs));

  // A window manager that applies the new size late: the centring waits for it
  // instead of centring the old, collapsed size.
  ASSERT_TRUE(call("resize_search", {{"height", 10}}).ok());
  // A place no centring here would choose, so it shows whether the window was moved.
  ASSERT_TRUE(w->set_position(5, 5).ok());
  w->defer_resize_ = true;
  ASSERT_TRUE(call("resize_search", {{"height", 2000}}).ok());
  pump();
  EXPECT_EQ((std::pair{w->rect_.x, w->rect_.y}), (std::pair{5, 5}));
  // The window now reaches the awaited 1008 pixels, and that sets off the centring at the new
  // size.
  w->apply_deferred_resize();
  EXPECT_EQ(w->rect_, (Rect{(1920 - 1620) / 2, (1080 - 1008) / 2, 1620, 1008}));

  // One that never applies it: centred anyway once the wait runs out.
  w->defer_resize_ = false;
  ASSERT_TRUE(call("resize_search", {{"height", 10}}).ok());
  ASSERT_TRUE(w->set_position(5, 5).ok());
  w->defer_resize_ = true;
  ASSERT_TRUE(call("resize_search", {{"height", 2000}}).ok());
  EXPECT_EQ((std::pair{w->rect_.x, w->rect_.y}), (std::pair{5, 5}));
  w->expire_height_waits();
  // The height is still the collapsed 129, so the window is centred by that.
  EXPECT_EQ((std::pair{w->rect_.x, w->rect_.y}), (std::pair{(1920 - 1620) / 2, (1080 - 129) / 2}));
  // Lets the pending resize land, so the next step starts from a tall window.
  w->apply_deferred_resize();
  w->defer_resize_ = false;

  // Taller now: no delayed move.
  ASSERT_TRUE(w->set_position(5, 5).ok());
  ASSERT_TRUE(call("resize_search", {{"height", 300}}).ok());
  pump();
  // 300 logical is 450 physical. The window was 672 logical before, so it did not count as
  // collapsed and keeps its place.
  EXPECT_EQ(w->rect_, (Rect{5, 5, 1620, 450}));

  // Without any monitor the limit is 772.
  w->monitor_.reset();
  host.monitors_.clear();
  w->scale_ = 1;
  ASSERT_TRUE(call("resize_search", {{"height", 2000}}).ok());
  EXPECT_EQ(w->rect_.height, 772);
  w->fail_next_ = "resize refused";
  EXPECT_EQ(call("resize_search", {{"height", 300}}).error(), "resize refused");
}

TEST_F(SearchWindowTest, OpenSettingsCreatesPreparesOrOnlyAsks) {
  EXPECT_EQ(call_blocking("search_startup_settings").value(), false);
  ASSERT_TRUE(call_blocking("open_settings").ok());
  FakeWindow* w = win();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec_.height, 820);
  EXPECT_FALSE(w->visible_);
  EXPECT_EQ(w->rect_, (Rect{420, (1040 - 820) / 2, 1080, 820}));
  // A new window gets no event; the startup query below carries the news, and just once.
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(call_blocking("search_startup_settings").value(), true);
  EXPECT_EQ(call_blocking("search_startup_settings").value(), false);

  // Visible: only the request event; no resize, no move.
  ASSERT_TRUE(w->show().ok());
  ASSERT_TRUE(w->set_position(1, 2).ok());
  const Rect shown = w->rect_;
  ASSERT_TRUE(call_blocking("open_settings").ok());
  EXPECT_EQ(w->rect_, shown);
  EXPECT_TRUE(w->visible_);
  EXPECT_EQ(event_names(), Names{"search-open-settings-request"});

  // Hidden: prepared for settings, then told.
  ASSERT_TRUE(w->hide().ok());
  // Back to the launcher's height, so the rectangle below proves a fresh resize for settings.
  ASSERT_TRUE(w->set_inner_size(1080, 86).ok());
  host.clear_events();
  ASSERT_TRUE(call_blocking("open_settings").ok());
  EXPECT_EQ(w->rect_, (Rect{420, (1040 - 820) / 2, 1080, 820}));
  EXPECT_EQ(event_names(), Names{"search-open-settings"});
  EXPECT_EQ(host.created, 1);
  // The existing window was told by event, so nothing is left for a startup query.
  EXPECT_EQ(call_blocking("search_startup_settings").value(), false);
}

TEST_F(SearchWindowTest, OpenSettingsFailuresResetTheState) {
  host.window_error = "no display";
  EXPECT_EQ(call_blocking("open_settings").error(), "no display");
  EXPECT_EQ(host.created, 1);
  host.window_error.reset();
  host.monitors_.clear();
  // This time the window is made but cannot be placed; it stays behind hidden, and the state
  // returns to kIdle.
  EXPECT_EQ(call_blocking("open_settings").error(), "未找到显示器");
  EXPECT_EQ(call_blocking("search_startup_settings").value(), false);

  // The hidden leftover is prepared and kept by the next request, not duplicated.
  host.monitors_ = {kLeft};
  win()->monitor_ = kLeft;
  ASSERT_TRUE(call_blocking("open_settings").ok());
  // One refused attempt and the leftover; the successful request added none.
  EXPECT_EQ(host.created, 2);
  EXPECT_EQ(call_blocking("search_startup_settings").value(), true);
  press();
  EXPECT_TRUE(win()->visible_);
  EXPECT_EQ(host.created, 2);
}

TEST_F(SearchWindowTest, ShortcutAndSettingsRacingCreateOneWindow) {
  // Repeated because thread timing decides which worker gets search_lock_ first. Whichever comes
  // second has to find the window the other made.
  for (int round = 0; round < 20; ++round) {
    CountingHost h;
    h.monitors_ = {kLeft};
    Module m = search_module(h);
    CommandRegistry reg;
    ASSERT_TRUE(reg.add_all(std::move(m.commands)));
    m.shortcut();
    auto opener = std::async(std::launch::async, [&] { return reg.find("open_settings")->body(Json::object()); });
    while (opener.wait_for(0ms) != std::future_status::ready) h.run_ui();
    EXPECT_TRUE(opener.get().ok());
    // The shortcut's worker may still be busy when the opener is done, so the local host is
    // drained the way pump() does it.
    for (;;) {
      auto done = std::async(std::launch::async, [&] { h.wait_tasks(); });
      while (done.wait_for(1ms) != std::future_status::ready) h.run_ui();
      if (h.run_ui() == 0) break;
    }
    EXPECT_EQ(h.created, 1);
  }
}

TEST_F(SearchWindowTest, StartupSettingsWaitsWhileTheWindowIsBeingCreated) {
  // Built without the module so that settings_state() can be watched; the shared_ptr is needed for
  // shared_from_this.
  auto sw = std::make_shared<SearchWindows>(host);
  // open_settings marks "creating", then waits for the UI thread, which this test holds back.
  auto opener = std::async(std::launch::async, [&] { return sw->open_settings(); });
  while (sw->settings_state() != kCreating) std::this_thread::sleep_for(1ms);
  auto asker = std::async(std::launch::async, [&] { return sw->search_startup_settings(); });
  // Nobody has served the UI queue yet, so the creation cannot finish and the query must still be
  // waiting.
  EXPECT_EQ(asker.wait_for(50ms), std::future_status::timeout);
  while (opener.wait_for(1ms) != std::future_status::ready) host.run_ui();
  EXPECT_TRUE(opener.get().ok());
  EXPECT_EQ(asker.get().value(), true);
  // The query that got true also reset the state.
  EXPECT_EQ(sw->settings_state(), kIdle);
}

}  // namespace
}  // namespace lumo::search
