#include "core/host/task_pool.h"

namespace lumo {

TaskPool::TaskPool(int workers, std::function<void()> on_finished) : on_finished_(std::move(on_finished)) {
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock hold(mu_);
      while (!stop_ && queue_.empty()) wake_.wait(mu_);
      if (queue_.empty()) return;  // stopping, and nothing left to run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    job = nullptr;  // what the task captured goes before it counts as finished
    finished();
  }
}

void TaskPool::finished() {
  {
    MutexLock hold(mu_);
    --busy_;
  }
  idle_.notify_all();
  if (on_finished_) on_finished_();
}

void TaskPool::spawn(std::function<void()> fn) {
  {
    MutexLock hold(mu_);
    if (closed_) return;
    if (!stop_) {
      ++busy_;
      queue_.push_back(std::move(fn));
      wake_.notify_one();
      return;
    }
  }
  // The workers are stopping and may all have returned: a thread of its own still runs it.
  spawn_blocking(std::move(fn));
}

void TaskPool::join_done_blocking() {
  for (auto it = blocking_.begin(); it != blocking_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();  // it has returned from its task: joining cannot wait long
    it = blocking_.erase(it);
  }
}

void TaskPool::spawn_blocking(std::function<void()> fn) {
  MutexLock hold(mu_);
  if (closed_) return;
  join_done_blocking();
  ++busy_;
  Blocking& slot = blocking_.emplace_back();
  slot.thread = std::thread([this, &slot, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;
    finished();
    // Last: from here on the thread only returns, so joining it under the lock is short.
    MutexLock done(mu_);
    slot.done = true;
  });
}

bool TaskPool::idle() {
  MutexLock hold(mu_);
  return busy_ == 0;
}

bool TaskPool::wait_idle_for(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  MutexLock hold(mu_);
  while (busy_ != 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    idle_.wait_for(mu_, until - now);
  }
  return busy_ == 0;
}

void TaskPool::wait_idle() {
  MutexLock hold(mu_);
  while (busy_ != 0) idle_.wait(mu_);
}

void TaskPool::shutdown() {
  if (joined_) return;
  joined_ = true;
  {
    MutexLock hold(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  // Workers run the queue dry before they return.
  for (auto& t : workers_) t.join();
  workers_.clear();
  // A blocking task may still spawn more blocking work until it returns; wait for all.
  std::list<Blocking> last;
  {
    MutexLock hold(mu_);
    while (busy_ != 0) idle_.wait(mu_);
    closed_ = true;
    last.swap(blocking_);
  }
  for (auto& b : last) b.thread.join();
}

}  // namespace lumo
