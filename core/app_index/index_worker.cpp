#include "core/app_index/index_worker.h"

#include <chrono>
#include <cstdint>

#include "core/util/mutex.h"

namespace lumo::app_index {

struct IndexWorker::State {
  ScanFn scan;
  Mutex mu;
  CondVar cv;  // wanted, done, stopping, exited
  // Scans are numbered from 1; `started` is the number of the last one begun, `done`
  // of the last one finished, whose list is `latest`.
  std::uint64_t started LUMO_GUARDED_BY(mu) = 0;
  std::uint64_t done LUMO_GUARDED_BY(mu) = 0;
  bool wanted LUMO_GUARDED_BY(mu) = false;  // a caller waits for a scan that has not started yet
  bool stopping LUMO_GUARDED_BY(mu) = false;
  bool exited LUMO_GUARDED_BY(mu) = false;
  std::shared_ptr<const std::vector<AppEntry>> latest LUMO_GUARDED_BY(mu);

  void run() LUMO_EXCLUDES(mu) {
    mu.lock();
    for (;;) {
      while (!stopping && !wanted) cv.wait(mu);
      if (stopping) break;
      wanted = false;
      const std::uint64_t n = ++started;
      mu.unlock();
      std::vector<AppEntry> list;
      try {
        list = scan();
      } catch (...) {
        // The listing is best effort: a scan that breaks down answers an empty list.
        list.clear();
      }
      auto result = std::make_shared<const std::vector<AppEntry>>(std::move(list));
      mu.lock();
      latest = std::move(result);
      done = n;
      cv.notify_all();
    }
    exited = true;
    cv.notify_all();
    mu.unlock();
  }
};

IndexWorker::IndexWorker(ScanFn scan) : state_(std::make_shared<State>()) {
  state_->scan = scan ? std::move(scan) : ScanFn([] { return scan_apps(); });
}

IndexWorker::~IndexWorker() {
  State& st = *state_;
  bool exited = false;
  {
    MutexLock hold(st.mu);
    st.stopping = true;
    st.cv.notify_all();
    if (!thread_.joinable()) return;
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (!st.exited) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= decltype(left)::zero() || !st.cv.wait_for(st.mu, left)) break;
    }
    exited = st.exited;
  }
  if (exited)
    thread_.join();
  else
    thread_.detach();
}

std::vector<AppEntry> IndexWorker::scan() {
  // Callers may still be waiting while the worker is destroyed: past the start they
  // touch only the shared state.
  const std::shared_ptr<State> st = state_;
  MutexLock hold(st->mu);
  if (st->stopping) return {};
  if (!thread_.joinable()) thread_ = std::thread([st] { st->run(); });
  // The next scan to start is the first that can see what the caller expects to see.
  const std::uint64_t target = st->started + 1;
  st->wanted = true;
  st->cv.notify_all();
  while (!st->stopping && st->done < target) st->cv.wait(st->mu);
  if (st->done < target) return {};
  return *st->latest;
}

}  // namespace lumo::app_index
