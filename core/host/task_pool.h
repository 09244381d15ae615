#pragma once
// Background work for a host: a fixed set of workers for short tasks, and a thread of
// its own for each blocking task, so a task that waits (on a window, on a lock, on a
// disk) never starves the workers.
//
// Shutdown rule: no thread outlives the pool. shutdown() (also run by the destructor)
// lets every queued and running task finish, then joins every thread. Tasks may wait
// for the UI thread, so a host that owns the UI loop keeps it turning until idle()
// before it shuts the pool down (see HostBase::finish_tasks()).
//
// Any thread may spawn. A task spawned while shutdown() waits still runs; one spawned
// after shutdown() returned runs nothing. A finished blocking thread is joined at the
// next spawn_blocking(), so they do not pile up.

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <thread>
#include <vector>

#include "core/util/mutex.h"

namespace lumo {

class TaskPool {
 public:
  // `on_finished` (optional) runs after each task, on the thread that ran it, with no
  // lock of the pool held.
  explicit TaskPool(int workers, std::function<void()> on_finished = {});
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> fn);
  void spawn_blocking(std::function<void()> fn);

  // True when no task is queued or running.
  bool idle();
  // Waits until idle() or until `d` has passed; returns idle().
  bool wait_idle_for(std::chrono::milliseconds d);
  // Waits until idle().
  void wait_idle();
  // Finishes every task and joins every thread. Idempotent.
  void shutdown();

 private:
  struct Blocking {
    std::thread thread;
    bool done = false;
  };
  void work();
  void finished();
  void join_done_blocking() LUMO_REQUIRES(mu_);

  std::function<void()> on_finished_;
  Mutex mu_;
  CondVar wake_;  // a queued task or stop
  CondVar idle_;  // a task finished
  std::deque<std::function<void()>> queue_ LUMO_GUARDED_BY(mu_);
  int busy_ LUMO_GUARDED_BY(mu_) = 0;  // queued + running, both kinds
  bool stop_ LUMO_GUARDED_BY(mu_) = false;    // shutdown() began
  bool closed_ LUMO_GUARDED_BY(mu_) = false;  // shutdown() joined everything
  std::list<Blocking> blocking_ LUMO_GUARDED_BY(mu_);
  std::vector<std::thread> workers_;  // set in the constructor, joined by shutdown()
  bool joined_ = false;               // shutdown() ran; touched only by its caller
};

}  // namespace lumo
