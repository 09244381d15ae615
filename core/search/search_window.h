#pragma once
// The search window (label "search"): created on the first shortcut press or settings
// request, then shown, hidden, sized and centred for the launcher and for settings.
//
// Threads and locks:
// - shortcut_handler() runs on the UI thread only long enough to note the focused
//   window, then hands the rest to a blocking worker.
// - The shortcut work and open_settings() run on blocking workers under search_lock_,
//   so only one of them ever creates the window. They reach the window through
//   Host::dispatch and wait for the UI thread; the UI thread never takes search_lock_.
// - The inline commands (prepare_*, show_prepared_window, resize_search,
//   close_command) run on the UI thread, take no lock, and find the window by label.
// - settings_state_ has a lock of its own, state_mu_, taken only briefly; a startup
//   query waits on state_changed_ while a settings window is being made.

#include <functional>
#include <memory>
#include <optional>

#include <vector>

#include "core/host/host.h"
#include "core/host/window_labels.h"
#include "core/module/command.h"
#include "core/module/emitter.h"
#include "core/util/mutex.h"

namespace lumo::search {

inline constexpr std::string_view kLabel = labels::kSearch;
inline constexpr const char* kNoWindow = "搜索窗口不存在";
inline constexpr const char* kNoMonitor = "未找到显示器";
inline constexpr const char* kInvalidHeight = "invalid search height";

enum SettingsState : int { kIdle = 0, kCreating = 1, kPrepared = 2 };

// Always owned by a shared_ptr: the commands and handlers it hands out keep it alive.
class SearchWindows : public std::enable_shared_from_this<SearchWindows> {
 public:
  explicit SearchWindows(Host& host) : host_(host) {}

  // The rows of open_settings, search_startup_settings, prepare_search_window,
  // prepare_settings_window, show_prepared_window, resize_search and close_command.
  std::vector<CommandRow> commands();
  // The global-shortcut handler: call on the UI thread on key press.
  std::function<void()> shortcut_handler();

  // Blocking worker.
  Result<Json> open_settings();
  Result<Json> search_startup_settings();
  // UI thread.
  Result<Json> prepare_search_window(double height);
  Result<Json> prepare_settings_window();
  Result<Json> show_prepared_window();
  Result<Json> resize_search(double height);
  Result<Json> close_command();

  int settings_state();

 private:
  void toggle_from_shortcut(std::optional<Rect> foreground);
  // UI thread: hide, size to `h` (clamped) and centre in the work area; stays hidden.
  Status prepare(Window& w, double h);
  // UI thread: centre on the monitor nearest `foreground`, else on the window's own
  // monitor, else the primary one; no monitor = no move. Failures are ignored.
  void centre(Window& w, const std::optional<Rect>& foreground);
  // UI thread: the window with our label, or a new hidden one of `height`.
  Result<Window*> find_or_create(double height);

  void set_settings_state(SettingsState s);

  Host& host_;
  Emitter emit_{host_};
  Mutex search_lock_;
  // Whether this process has created the window. The window itself is always looked
  // up by label, so a window closed behind our back is never used after it is gone;
  // it is simply created again.
  bool created_ LUMO_GUARDED_BY(search_lock_) = false;
  Mutex state_mu_;
  CondVar state_changed_;
  SettingsState settings_state_ LUMO_GUARDED_BY(state_mu_) = kIdle;
};

}  // namespace lumo::search
