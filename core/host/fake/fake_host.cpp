/*
 * Plays the host in memory, so a test can drive the core and look at what it asked for. Work
 * passed to dispatch() waits in a queue until run_ui() runs it on the test's thread, and settle()
 * alternates that with waiting for pool tasks. A closing window asks its on_close handler, which
 * consults the host base and then parks the window in closed_windows_. mu_ covers just the UI
 * queue and the recorded events; windows, tray and hotkeys are plain state without a lock.
 */
#include "core/host/fake/fake_host.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <tuple>

namespace lumo {

FakeWindow::FakeWindow(WindowSpec spec) : spec_(std::move(spec)) {
  visible_ = spec_.visible;
  on_top_ = spec_.always_on_top;
  rect_ = {0, 0, spec_.width, spec_.height};
}

// Fails once: the text is copied out and cleared, so the operation after it succeeds. Callers ask
// this first, so a failed operation changes no state and raises no counter.
Status FakeWindow::maybe_fail() {
  if (fail_next_) {
    std::string e = *fail_next_;
    fail_next_.reset();
    return Err{e};
  }
  return Ok();
}

Status FakeWindow::show() { if (auto s = maybe_fail(); !s) return s; visible_ = true; ++show_count; return Ok(); }
Status FakeWindow::hide() { if (auto s = maybe_fail(); !s) return s; visible_ = false; ++hide_count; return Ok(); }
Status FakeWindow::focus() { if (auto s = maybe_fail(); !s) return s; focused_ = true; ++focus_count; return Ok(); }
// A handler that returns false keeps the window open, yet the status is still Ok; closed_ tells
// the two apart. The handler may take the window out of the registry, so it has to keep the object
// alive for the assignments that follow.
Status FakeWindow::close() {
  if (auto s = maybe_fail(); !s) return s;
  if (!on_close || on_close()) closed_ = true, visible_ = false;
  return Ok();
}
Status FakeWindow::set_always_on_top(bool on) { if (auto s = maybe_fail(); !s) return s; on_top_ = on; return Ok(); }
Status FakeWindow::set_ignore_cursor_events(bool on) { if (auto s = maybe_fail(); !s) return s; pass_through_ = on; return Ok(); }
Status FakeWindow::set_position(int x, int y) { if (auto s = maybe_fail(); !s) return s; rect_.x = x; rect_.y = y; return Ok(); }
Status FakeWindow::set_inner_size(double w, double h) {
  if (auto s = maybe_fail(); !s) return s;
  // Logical size to physical pixels, rounded to nearest: 301 at scale 1.5 is 451.5 and becomes
  // 452. A second call before a deferred resize is applied replaces the first.
  deferred_size_ = {int(w * scale_ + 0.5), int(h * scale_ + 0.5)};
  if (!defer_resize_) apply_deferred_resize();
  return Ok();
}
void FakeWindow::apply_deferred_resize() {
  if (!deferred_size_) return;
  std::tie(rect_.width, rect_.height) = *deferred_size_;
  deferred_size_.reset();
  // The list is moved out first because a callback may call when_inner_height() and add to
  // height_waits_ during the loop. Waits that are still unmet go back in.
  auto waits = std::move(height_waits_);
  height_waits_.clear();
  for (auto& [height, then] : waits) {
    // One pixel either way counts as reached: a wait for 451 ends at 452 but not at 453.
    if (std::abs(rect_.height - height) <= 1)
      then();
    else
      height_waits_.emplace_back(height, std::move(then));
  }
}
// Runs the callback at once if the height already fits. The limit is only recorded, with no timer
// behind it; a test plays the timeout with expire_height_waits().
void FakeWindow::when_inner_height(int physical_height, std::chrono::milliseconds limit, std::function<void()> then) {
  last_height_limit_ = limit;
  if (std::abs(rect_.height - physical_height) <= 1)
    then();
  else
    height_waits_.emplace_back(physical_height, std::move(then));
}
void FakeWindow::expire_height_waits() {
  auto waits = std::move(height_waits_);
  height_waits_.clear();
  for (auto& [height, then] : waits) then();
}

Result<bool> FakeAutostart::is_enabled() { if (read_error) return Err{*read_error}; return enabled; }
// An ignored change still counts in changes and reports success, so only is_enabled() reveals that
// nothing happened. A change_error is returned before the count.
Status FakeAutostart::enable() { if (change_error) return Err{*change_error}; ++changes; if (!ignore_changes) enabled = true; return Ok(); }
Status FakeAutostart::disable() { if (change_error) return Err{*change_error}; ++changes; if (!ignore_changes) enabled = false; return Ok(); }

// The callback uses mu_ and changed_, which are constructed after HostBase, so it must not run
// before the base constructor has returned.
FakeHost::FakeHost()
    : HostBase(4, [this] {
        { MutexLock hold(mu_); }  // a waiter between its check and its wait still hears this
        changed_.notify_all();
      }) {}

// The pool's threads call back into this object: they are joined before it goes.
FakeHost::~FakeHost() { finish_tasks({}); }

void FakeHost::exit(int status) { exit_status = status; }

void FakeHost::dispatch(std::function<void()> fn) {
  MutexLock hold(mu_);
  ui_queue_.push_back(std::move(fn));
  // Wakes settle(), which may be waiting for work from a pool thread.
  changed_.notify_all();
}

void FakeHost::emit(std::string_view event, const Json& payload) {
  MutexLock hold(mu_);
  events_.push_back({std::string(event), payload, {}});
}

void FakeHost::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  MutexLock hold(mu_);
  events_.push_back({std::string(event), payload, std::string(label)});
}

Window* FakeHost::window(std::string_view label) { return fake_window(label); }

FakeWindow* FakeHost::fake_window(std::string_view label) {
  // The cast holds because make_window() creates nothing but FakeWindow objects. The qualified
  // call matters: window() is overridden to come back here.
  auto* w = static_cast<FakeWindow*>(HostBase::window(label));
  return w && !w->closed_ ? w : nullptr;
}

Result<Window*> FakeHost::create_window(const WindowSpec& spec) {
  // Unlike a window's fail_next_, this error stays until the test clears it.
  if (window_error) return Err{*window_error};
  return HostBase::create_window(spec);
}

Result<std::unique_ptr<Window>> FakeHost::make_window(const WindowSpec& spec) {
  auto w = std::make_unique<FakeWindow>(spec);
  // The label is copied, since spec is a reference that the handler may outlive.
  w->on_close = [this, label = spec.label] {
    if (!close_requested(label)) return false;
    // Keeps the window alive: FakeWindow::close() is still running on it and sets closed_ after
    // this returns.
    closed_windows_.push_back(window_gone(label));
    return true;
  };
  if (!monitors_.empty()) w->monitor_ = monitors_.front();
  return std::unique_ptr<Window>(std::move(w));
}

std::optional<Monitor> FakeHost::primary_monitor() {
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

std::optional<Monitor> FakeHost::monitor_at(int x, int y) {
  for (const auto& m : monitors_) {
    const Rect& g = m.geometry;
    // Right and bottom edges are exclusive: with x 0 and width 1920, 1919 is inside and 1920
    // belongs to a neighbour. Where monitors overlap, the first in the list wins.
    if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) return m;
  }
  return std::nullopt;
}

Status FakeHost::create_tray(const TraySpec& spec) {
  if (tray_error) return Err{*tray_error};
  tray = spec;
  tray_created = true;
  for (const auto& item : spec.items)
    if (!item.id.empty()) tray_labels[item.id] = item.label;
  return Ok();
}

Status FakeHost::set_tray_label(std::string_view item_id, std::string_view label) {
  auto it = tray_labels.find(std::string(item_id));
  if (it == tray_labels.end()) return Err{"no tray item " + std::string(item_id)};
  it->second = std::string(label);
  return Ok();
}

Status FakeHost::register_hotkey(std::string_view accelerator, std::function<void()> handler) {
  std::string a(accelerator);
  // A hotkey held elsewhere and one this host already registered give the same error, and the
  // existing handler stays.
  if (std::find(taken_hotkeys.begin(), taken_hotkeys.end(), a) != taken_hotkeys.end() || hotkeys.count(a))
    return Err{"HotKey already registered: " + a};
  hotkeys[a] = std::move(handler);
  return Ok();
}

bool FakeHost::is_hotkey_registered(std::string_view accelerator) { return hotkeys.count(std::string(accelerator)) > 0; }

Status FakeHost::unregister_hotkey(std::string_view accelerator) {
  // Erasing an unknown accelerator does nothing and still reports success.
  hotkeys.erase(std::string(accelerator));
  return Ok();
}

Status FakeHost::open_uri(std::string_view uri) {
  opened_uris.emplace_back(uri);
  return Ok();
}

Status FakeHost::reveal_file(std::string_view path) {
  opened_uris.emplace_back("reveal:" + std::string(path));
  return Ok();
}

int FakeHost::run_ui() {
  int n = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      MutexLock hold(mu_);
      // The batch is taken under the lock but run without it, because the work may call
      // dispatch(), which locks mu_. Anything queued that way runs in the next round and is
      // counted: three items, one of which dispatches another, return 4.
      batch.swap(ui_queue_);
    }
    if (batch.empty()) return n;
    for (auto& fn : batch) fn(), ++n;
  }
}

void FakeHost::settle() {
  // Tasks may wait for UI work they dispatched, so keep running it while they finish.
  for (;;) {
    run_ui();
    MutexLock hold(mu_);
    if (ui_queue_.empty()) {
      // Asked with mu_ held and the queue seen empty. A task cannot slip UI work in between,
      // because dispatch() needs the same lock.
      if (tasks_idle()) break;
      // The short limit makes the loop look again even if no notification comes.
      changed_.wait_for(mu_, std::chrono::milliseconds(5));
    }
  }
  wait_tasks();
}

std::vector<RecordedEvent> FakeHost::events() {
  MutexLock hold(mu_);
  return events_;
}

void FakeHost::clear_events() {
  MutexLock hold(mu_);
  events_.clear();
}

bool FakeHost::request_close(std::string_view label) {
  auto* w = fake_window(label);
  if (!w) return false;
  (void)w->close();
  // False for a refused close and for one that failed through fail_next_. Reading w is still valid
  // after a close, as closed_windows_ owns it.
  return w->closed_;
}

void FakeHost::press_hotkey(std::string_view accelerator) {
  auto it = hotkeys.find(std::string(accelerator));
  if (it != hotkeys.end()) it->second();
}

}  // namespace lumo
