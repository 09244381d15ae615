#pragma once
// An in-process host for core tests: no windows on screen, no event loop. It records
// what the core asks of it (events, windows, tray labels, exit) and lets a test set
// what it answers (monitors, focused window, hotkey conflicts, autostart state).
//
// Threading: dispatch() queues work that the test runs with run_ui(); spawn() and
// spawn_blocking() run on the host base's real pool, waited for by wait_tasks(). The
// test thread plays the UI thread.

#include <map>
#include <optional>
#include <utility>

#include "core/host/host_base.h"
#include "core/util/mutex.h"

namespace lumo {

class FakeWindow : public Window {
 public:
  explicit FakeWindow(WindowSpec spec);
  const std::string& label() const override { return spec_.label; }
  const std::string& title() const override { return spec_.title; }
  bool is_visible() const override { return visible_; }
  bool is_focused() const override { return focused_; }
  bool is_always_on_top() const override { return on_top_; }
  bool ignores_cursor_events() const override { return pass_through_; }
  double scale_factor() const override { return scale_; }
  Rect outer_rect() const override { return rect_; }
  Rect inner_rect() const override { return rect_; }
  Status show() override;
  Status hide() override;
  Status focus() override;
  Status close() override;
  Status set_always_on_top(bool on) override;
  Status set_ignore_cursor_events(bool on) override;
  Status set_position(int x, int y) override;
  Status set_inner_size(double w, double h) override;
  Status start_dragging() override { return Ok(); }
  Status toggle_maximize() override { return Ok(); }
  std::optional<Monitor> current_monitor() const override { return monitor_; }
  void when_inner_height(int physical_height, std::chrono::milliseconds limit, std::function<void()> then) override;

  // Test controls.
  WindowSpec spec_;
  bool visible_ = true, on_top_ = false, pass_through_ = false, focused_ = false, closed_ = false;
  double scale_ = 1.0;
  Rect rect_;
  std::optional<Monitor> monitor_;
  std::optional<std::string> fail_next_;  // the next operation fails with this text
  std::function<bool()> on_close;         // set by the host: the close handler
  int show_count = 0, hide_count = 0, focus_count = 0;
  // Like a busy window manager: a new inner size takes effect only on apply_deferred_resize().
  bool defer_resize_ = false;
  void apply_deferred_resize();
  // Ends every pending when_inner_height as if its time limit had passed.
  void expire_height_waits();
  std::chrono::milliseconds last_height_limit_{0};

 private:
  Status maybe_fail();
  std::optional<std::pair<int, int>> deferred_size_;
  std::vector<std::pair<int, std::function<void()>>> height_waits_;
};

class FakeAutostart : public AutostartService {
 public:
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;
  bool enabled = false;
  bool ignore_changes = false;  // changes "succeed" but do not take effect
  std::optional<std::string> read_error, change_error;
  int changes = 0;
};

struct RecordedEvent {
  std::string name;
  Json payload;
  std::string target;  // empty: broadcast
};

class FakeHost : public HostBase {
 public:
  FakeHost();
  ~FakeHost() override;

  void exit(int status) override;
  void dispatch(std::function<void()> fn) override;
  // Recorded at once, on the calling thread (no page runs the delivery script here).
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;

  Window* window(std::string_view label) override;
  Result<Window*> create_window(const WindowSpec& spec) override;
  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> monitors() override { return monitors_; }
  std::optional<Monitor> monitor_at(int x, int y) override;
  std::optional<Rect> foreground_window_rect() override { return foreground_; }
  std::pair<int, int> cursor_position() override { return cursor_; }

  Status create_tray(const TraySpec& spec) override;
  Status set_tray_label(std::string_view item_id, std::string_view label) override;
  Status register_hotkey(std::string_view accelerator, std::function<void()> handler) override;
  bool is_hotkey_registered(std::string_view accelerator) override;
  Status unregister_hotkey(std::string_view accelerator) override;
  AutostartService& autostart() override { return autostart_; }
  Status open_uri(std::string_view uri) override;
  Status reveal_file(std::string_view path) override;

  // --- test side ---
  // Runs queued UI work until the queue is empty; returns how many ran.
  int run_ui();
  // Waits until every spawned task has finished.
  using HostBase::wait_tasks;
  // Both, until nothing is left (tasks may dispatch, UI work may spawn).
  void settle();
  std::vector<RecordedEvent> events();
  void clear_events();
  FakeWindow* fake_window(std::string_view label);
  // Sends a message as the page of `label` would; `answer` hears the reply once, from
  // run_ui().
  void page_message(const std::string& label, const Json& message, std::function<void(Result<Json>)> answer) {
    receive_message(label, message, std::move(answer));
  }
  // Calls the close handler as a close request of that window would.
  bool request_close(std::string_view label);
  void press_hotkey(std::string_view accelerator);

  // What the core handed to run(): tests call the handlers as the host would.
  HostCallbacks& callbacks = callbacks_;
  std::vector<Monitor> monitors_;
  std::optional<Rect> foreground_;
  std::pair<int, int> cursor_{0, 0};
  std::optional<int> exit_status;
  TraySpec tray;
  bool tray_created = false;
  std::map<std::string, std::string> tray_labels;
  std::optional<std::string> tray_error, window_error;
  std::vector<std::string> taken_hotkeys;  // grabbed by "another program"
  std::map<std::string, std::function<void()>> hotkeys;
  std::vector<std::string> opened_uris;
  FakeAutostart autostart_;

 private:
  int loop() override { return 0; }  // no event loop: the test plays it
  Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec) override;
  void destroy_window(Window&) override {}
  void deliver(Window&, const std::string&) override {}  // emit() records instead

  Mutex mu_;
  CondVar changed_;  // UI work queued or a task finished
  std::vector<std::function<void()>> ui_queue_ LUMO_GUARDED_BY(mu_);
  std::vector<RecordedEvent> events_ LUMO_GUARDED_BY(mu_);
  // Windows closed by a close request: gone from the registry, kept alive so a test
  // may still look at them. UI thread.
  std::vector<std::unique_ptr<Window>> closed_windows_;
};

}  // namespace lumo
