/*
 * Creates, sizes, centres, shows and hides one window, found by its label, for a global shortcut
 * and a set of commands. The shortcut's worker and open_settings hold search_lock_ and reach the
 * window through on_ui, while the other window commands already run on the UI thread and use it
 * directly. A window newly made for settings leaves kPrepared behind for search_startup_settings
 * to collect; one that existed before is told by an event instead.
 */
#include "core/search/search_window.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <type_traits>

#include "core/search/window_geometry.h"

namespace lumo::search {
namespace {

// Runs fn on the UI thread and waits for its result. Never call it on the UI thread.
template <class F>
auto on_ui(Host& host, F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  // The dispatched lambda refers to fn and done in this frame, so the frame must stay blocked in
  // get() until the promise is set.
  std::promise<R> done;
  auto result = done.get_future();
  host.dispatch([&] {
    if constexpr (std::is_void_v<R>) {
      fn();
      done.set_value();
    } else {
      done.set_value(fn());
    }
  });
  return result.get();
}

WindowSpec search_spec(double height) {
  WindowSpec s;
  s.label = kLabel;
  s.page = "/search.html";
  s.title = "Lumo 搜索";
  s.width = int(kWidth);
  s.height = int(height);
  s.resizable = false;
  s.transparent = true;
  s.decorations = false;
  s.always_on_top = true;
  s.skip_taskbar = true;
  s.shadow = false;
  s.accelerated = false;
  s.visible = false;
  s.focused = true;
  return s;
}

Result<Json> answer(const Status& s) {
  if (!s) return Err{s.error()};
  return Json(nullptr);
}

}  // namespace

Result<Window*> SearchWindows::find_or_create(double height) {
  // A window left over from a failed settings preparation is reused, not duplicated.
  if (Window* w = host_.window(kLabel)) return w;
  return host_.create_window(search_spec(height));
}

Status SearchWindows::prepare(Window& w, double h) {
  // Hidden first, so the resize and the move are not seen. The first failing step ends the
  // preparation and leaves the earlier ones in effect.
  if (auto s = w.hide(); !s) return s;
  std::optional<Monitor> m = w.current_monitor();
  if (!m) m = host_.primary_monitor();
  if (!m) return Err{kNoMonitor};
  const double height = clamp_height(h, height_limit(*m));
  if (auto s = w.set_inner_size(kWidth, height); !s) return s;
  // The size is set in logical units but the position in physical ones: 672 logical at scale 1.5
  // is centred as 1008. It is computed, not read back, so it does not depend on the resize having
  // taken effect yet.
  auto [x, y] = centre_in(m->work_area, round_physical(kWidth * m->scale), round_physical(height * m->scale));
  return w.set_position(x, y);
}

void SearchWindows::centre(Window& w, const std::optional<Rect>& foreground) {
  // This is the size the window has now, so a pending resize must have landed before the call.
  const Rect outer = w.outer_rect();
  std::optional<Monitor> m;
  if (foreground) m = nearest_monitor(host_.monitors(), *foreground);
  if (!m) m = w.current_monitor();
  if (!m) m = host_.primary_monitor();
  if (!m) return;
  auto [x, y] = centre_in(m->work_area, outer.width, outer.height);
  (void)w.set_position(x, y);
}

std::function<void()> SearchWindows::shortcut_handler() {
  auto self = shared_from_this();
  return [this, self] {
    // Read before anything of ours can take the focus, however late the worker runs.
    std::optional<Rect> foreground = host_.foreground_window_rect();
    host_.spawn_blocking([self, foreground] { self->toggle_from_shortcut(foreground); });
  };
}

void SearchWindows::toggle_from_shortcut(std::optional<Rect> foreground) {
  MutexLock hold(search_lock_);
  // The UI thread works on these while this worker holds the lock and waits for it.
  const bool was_created = created_;
  bool made_now = false;
  bool shown = on_ui(host_, [&] {
    // Until a creation is recorded the lookup is skipped, so the hidden leftover of a failed
    // settings request goes through find_or_create and is shown like a new window.
    Window* w = was_created ? host_.window(kLabel) : nullptr;
    if (!w) {
      // Cleared before the window is made, so that an older kPrepared does not answer the startup
      // query of a launcher window.
      set_settings_state(kIdle);
      auto made = find_or_create(kCollapsedHeight);
      if (!made) return false;  // the next press tries again
      w = *made;
      made_now = true;
    } else if (w->is_visible()) {
      (void)w->hide();
      return false;
    }
    centre(*w, foreground);
    (void)w->show();
    (void)w->focus();
    return true;
  });
  // Written here, on the thread that holds search_lock_, and not in the lambda on the UI thread.
  if (made_now) created_ = true;
  if (shown) emit_(events::kSearchFocusInput, nullptr);
}

Result<Json> SearchWindows::open_settings() {
  MutexLock hold(search_lock_);
  enum class Outcome { kCreated, kWasVisible, kPrepared };
  // created_ alone is not enough, since the window may have been closed after it was made.
  if (!created_ || !on_ui(host_, [&] { return host_.window(kLabel) != nullptr; })) {
    // Set before the UI thread starts creating, so a startup query that arrives meanwhile waits
    // for the outcome instead of reading kIdle.
    set_settings_state(kCreating);
    Status made = on_ui(host_, [&]() -> Status {
      auto w = find_or_create(kSettingsHeight);
      if (!w) return Err{w.error()};
      return prepare(**w, kSettingsHeight);
    });
    if (!made) {
      // The hidden window (if any) is reused by the next request.
      set_settings_state(kIdle);
      return Err{made.error()};
    }
    created_ = true;
    set_settings_state(kPrepared);
    return Json(nullptr);
  }
  Result<Outcome> r = on_ui(host_, [&]() -> Result<Outcome> {
    Window* w = host_.window(kLabel);
    if (w->is_visible()) return Outcome::kWasVisible;
    if (auto s = prepare(*w, kSettingsHeight); !s) return Err{s.error()};
    return Outcome::kPrepared;
  });
  if (!r) return Err{r.error()};
  // A visible window is left as it is and merely asked; a hidden one has been resized for settings
  // and stays hidden here.
  emit_(*r == Outcome::kWasVisible ? events::kSearchOpenSettingsRequest : events::kSearchOpenSettings, nullptr);
  return Json(nullptr);
}

Result<Json> SearchWindows::search_startup_settings() {
  // Needs a blocking worker: the creation it may wait for is carried out by the UI thread.
  MutexLock hold(state_mu_);
  while (settings_state_ == kCreating) state_changed_.wait(state_mu_);
  const bool prepared = settings_state_ == kPrepared;
  // Reading consumes the answer, so a second query gets false.
  settings_state_ = kIdle;
  return Json(prepared);
}

void SearchWindows::set_settings_state(SettingsState s) {
  {
    MutexLock hold(state_mu_);
    settings_state_ = s;
  }
  state_changed_.notify_all();
}

int SearchWindows::settings_state() {
  MutexLock hold(state_mu_);
  return settings_state_;
}

Result<Json> SearchWindows::prepare_search_window(double height) {
  if (!std::isfinite(height)) return Err{kInvalidHeight};
  Window* w = host_.window(kLabel);
  if (!w) return Err{kNoWindow};
  return answer(prepare(*w, height));
}

Result<Json> SearchWindows::prepare_settings_window() {
  Window* w = host_.window(kLabel);
  if (!w) return Err{kNoWindow};
  return answer(prepare(*w, kSettingsHeight));
}

Result<Json> SearchWindows::show_prepared_window() {
  Window* w = host_.window(kLabel);
  if (!w) return Err{kNoWindow};
  if (auto s = w->show(); !s) return Err{s.error()};
  return answer(w->focus());
}

Result<Json> SearchWindows::resize_search(double height) {
  if (!std::isfinite(height)) return Err{kInvalidHeight};
  Window* w = host_.window(kLabel);
  if (!w) return Json(nullptr);
  double scale = w->scale_factor();
  // The negated comparison catches NaN along with zero and negative scales; infinity needs the
  // second test.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  // Measured before the resize changes it. A height of 129 physical at scale 1.5 is 86 logical and
  // counts as collapsed.
  const bool collapsed = w->inner_rect().height / scale <= kCollapsedMax;

  std::optional<Monitor> m = w->current_monitor();
  if (!m) m = host_.primary_monitor();
  const double limit = m ? height_limit(*m) : kNoMonitorLimit;
  const double logical = clamp_height(height, limit);
  if (auto s = w->set_inner_size(kWidth, logical); !s) return Err{s.error()};

  if (collapsed) {
    // Growing out of the collapsed row: centre once the new size has taken effect.
    // A busy window manager can take a while to apply it, and centring the old size
    // would leave the grown window hanging off the screen.
    const int physical = round_physical(logical * scale);
    // The window is looked up again when the wait ends, because it may have been closed by then.
    w->when_inner_height(physical, std::chrono::milliseconds(kResizeSettleMs), [self = shared_from_this()] {
      if (Window* later = self->host_.window(kLabel)) self->centre(*later, std::nullopt);
    });
  }
  return Json(nullptr);
}

Result<Json> SearchWindows::close_command() {
  // A missing window or a refused hide still answers null: closing reports no failure.
  if (Window* w = host_.window(kLabel)) (void)w->hide();
  return Json(nullptr);
}

std::vector<CommandRow> SearchWindows::commands() {
  using enum RunMode;
  const std::vector<ArgSpec> height{{"height", ArgType::Number}};
  auto self = shared_from_this();
  // The first two rows may wait for work on the UI thread, so they must be Blocking; the Inline
  // rows use the window directly on that thread.
  return {
      {"open_settings", {}, Blocking, [self](const Json&) { return self->open_settings(); }},
      {"search_startup_settings", {}, Blocking, [self](const Json&) { return self->search_startup_settings(); }},
      {"prepare_search_window", height, Inline,
       [self](const Json& a) { return self->prepare_search_window(a["height"].get<double>()); }},
      {"prepare_settings_window", {}, Inline, [self](const Json&) { return self->prepare_settings_window(); }},
      {"show_prepared_window", {}, Inline, [self](const Json&) { return self->show_prepared_window(); }},
      {"resize_search", height, Inline, [self](const Json& a) { return self->resize_search(a["height"].get<double>()); }},
      {"close_command", {}, Inline, [self](const Json&) { return self->close_command(); }},
  };
}

}  // namespace lumo::search
