#pragma once
// What every host does the same way, whatever draws its windows: the start-up order,
// the label registry of windows, the rule that the program ends with the main window,
// the reply that reaches a page exactly once and on the UI thread, the script that
// hands an event to a page, and the background pool with its shutdown rule.
//
// A backend (core/host/gtk, core/host/fake) derives from HostBase and supplies the
// loop, dispatch(), the making of a window and the delivery of a script or event.

#include <map>
#include <memory>
#include <string>

#include "core/host/host.h"
#include "core/host/task_pool.h"

namespace lumo {

// The JavaScript that hands an event to the page's host object. `target` is the
// label the event was sent to, empty for a broadcast. Texts that are not valid UTF-8
// (paths, system messages) arrive with replacement characters rather than failing.
std::string delivery_script(std::string_view event, const Json& payload, std::string_view target);

// A JSON text as it goes to a page (invalid UTF-8 replaced).
std::string wire_text(const Json& value);

class HostBase : public Host {
 public:
  ~HostBase() override;

  // Start-up: begin(), the declared windows, callbacks.setup (on failure every window
  // is closed again and the error returned), started(), then loop().
  Result<int> run(const std::vector<WindowSpec>& declared, HostCallbacks callbacks) override;

  void spawn(std::function<void()> fn) override { pool_.spawn(std::move(fn)); }
  void spawn_blocking(std::function<void()> fn) override { pool_.spawn_blocking(std::move(fn)); }

  // Through dispatch(): the script reaches every window's page (emit) or the page of
  // `label` only (emit_to), by deliver().
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;

  // UI thread. The registry: one window per label.
  Window* window(std::string_view label) override;
  Result<Window*> create_window(const WindowSpec& spec) override;
  std::vector<std::string> window_labels() const;

 protected:
  // `workers`: threads for spawn(). `on_task_finished` as in TaskPool.
  explicit HostBase(int workers, std::function<void()> on_task_finished = {});

  // --- for the backend ---
  // A page message from the window `label`. `send` answers the page; it is called
  // exactly once, on the UI thread, however often and from whichever thread the core
  // replies. Without a message handler the page hears "the core is not ready". UI thread.
  void receive_message(const std::string& label, const Json& message, std::function<void(Result<Json>)> send);
  // Whether the window may close (the close handler decides; none = yes). UI thread.
  bool close_requested(const std::string& label);
  // The window is gone: the registry forgets it and hands it back, for the backend to
  // free when it is done with it. Once the main window is gone the program ends with
  // status 0. UI thread.
  std::unique_ptr<Window> window_gone(std::string_view label);
  // Takes away and forgets every window (failed start-up, shutdown). UI thread.
  void drop_windows();
  // Waits until every background task has finished (spawn() and spawn_blocking()).
  void wait_tasks() { pool_.wait_idle(); }
  bool tasks_idle() { return pool_.idle(); }
  // Waits until no background task is left, running `turn_ui` meanwhile so tasks that
  // wait for the UI thread can finish, then joins every thread. Call once the loop
  // has ended, on the UI thread, before the windows go.
  void finish_tasks(const std::function<void()>& turn_ui);

  const HostCallbacks& callbacks() const { return callbacks_; }
  // Windows in label order.
  template <class F>
  void for_each_window(F&& fn) {
    for (auto& [label, w] : windows_) fn(*w);
  }

  HostCallbacks callbacks_;

 private:
  // Before the declared windows: prepare what windows need (web context, ...).
  virtual Status begin() { return Ok(); }
  // After set-up succeeded, before the loop (automation channel, ...).
  virtual Status started() { return Ok(); }
  // Runs the event loop until exit(); returns the exit status.
  virtual int loop() = 0;
  // Makes the window of `spec` (its label is free).
  virtual Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec) = 0;
  // Takes a window off the screen for good (drop_windows()); the registry then frees it.
  virtual void destroy_window(Window& w) = 0;
  // Runs `script` in the page of `w`. UI thread.
  virtual void deliver(Window& w, const std::string& script) = 0;

  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  TaskPool pool_;
};

}  // namespace lumo
