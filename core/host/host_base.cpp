/*
 * Holds the window registry and start-up order the backends share, and carries traffic between
 * pages and the core. An event becomes a script that deliver() runs in a page; a page's message
 * goes to the core's handler, and the answer comes back through dispatch(). The registry has no
 * lock, so emit() and emit_to() touch it only inside the function they dispatch.
 */
#include "core/host/host_base.h"

#include <atomic>
#include <chrono>

#include "core/host/window_labels.h"

namespace lumo {

std::string wire_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The arguments form one JSON array that apply() spreads, so the JSON writer does all the quoting:
// event "a" with payload 1 and no target ends in ["a",1,""]. In a page without the host object the
// script does nothing.
std::string delivery_script(std::string_view event, const Json& payload, std::string_view target) {
  Json call = Json::array({std::string(event), payload, std::string(target)});
  return "window.__LUMO_HOST__ && window.__LUMO_HOST__._deliver.apply(null, " + wire_text(call) + ");";
}

HostBase::HostBase(int workers, std::function<void()> on_task_finished) : pool_(workers, std::move(on_task_finished)) {}

HostBase::~HostBase() = default;

Result<int> HostBase::run(const std::vector<WindowSpec>& declared, HostCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  if (auto s = begin(); !s) return Err{s.error()};
  for (const auto& spec : declared)
    if (auto w = create_window(spec); !w) return Err{w.error()};
  if (callbacks_.setup) {
    if (auto s = callbacks_.setup(); !s) {
      drop_windows();
      return Err{s.error()};
    }
  }
  if (auto s = started(); !s) return Err{s.error()};
  return loop();
}

void HostBase::emit(std::string_view event, const Json& payload) {
  // The script is built before dispatching, since the caller's event and payload may be gone when
  // the lambda runs.
  dispatch([this, script = delivery_script(event, payload, "")] {
    for (auto& [label, w] : windows_) deliver(*w, script);
  });
}

void HostBase::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  dispatch([this, label = std::string(label), script = delivery_script(event, payload, label)] {
    // Looked up on delivery, so a window closed in the meantime is skipped.
    if (Window* w = window(label)) deliver(*w, script);
  });
}

Window* HostBase::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> HostBase::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

Result<Window*> HostBase::create_window(const WindowSpec& spec) {
  // Checked before anything is made: the assignment below would otherwise destroy the window
  // already held under this label.
  if (windows_.count(spec.label)) return Err{"a window labelled " + spec.label + " already exists"};
  auto made = make_window(spec);
  if (!made) return Err{made.error()};
  Window* raw = made->get();
  windows_[spec.label] = std::move(*made);
  return raw;
}

void HostBase::receive_message(const std::string& label, const Json& message, std::function<void(Result<Json>)> send) {
  struct Once {
    std::atomic<bool> used{false};
    std::function<void(Result<Json>)> send;
  };
  auto once = std::make_shared<Once>();
  once->send = std::move(send);
  // The core may answer from a pool thread; the page hears it on the UI thread, once.
  auto reply = [this, once](Result<Json> r) {
    // Copies of reply share this flag, and exchange() lets just the first caller through, even
    // when two threads answer together.
    if (once->used.exchange(true)) return;
    dispatch([once, r = std::move(r)]() mutable { once->send(std::move(r)); });
  };
  if (!callbacks_.on_page_message) return reply(Err{"the core is not ready"});
  callbacks_.on_page_message(label, message, std::move(reply));
}

bool HostBase::close_requested(const std::string& label) {
  return !callbacks_.on_close_requested || callbacks_.on_close_requested(label);
}

std::unique_ptr<Window> HostBase::window_gone(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  // Moved out first, so that erasing the entry does not destroy the window.
  std::unique_ptr<Window> owned = std::move(it->second);
  windows_.erase(it);
  // The pet's window is the program: once it is gone, so is the process.
  if (label == labels::kMain) exit(0);
  return owned;
}

void HostBase::drop_windows() {
  for (auto& [label, w] : windows_) destroy_window(*w);
  windows_.clear();
}

void HostBase::finish_tasks(const std::function<void()>& turn_ui) {
  using namespace std::chrono_literals;
  // Tasks may be waiting for the UI thread, so it is turned between waits of at most 5 ms.
  // shutdown() does not turn it and would block on such a task.
  while (!pool_.idle()) {
    if (turn_ui) turn_ui();
    pool_.wait_idle_for(5ms);
  }
  pool_.shutdown();
}

}  // namespace lumo
