#include "core/app_index/index_worker.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumo::app_index {

struct IndexWorker::State {
  ScanFn scan;
  std::mutex mu;
  std::condition_variable cv;  // wanted, done, stopping, exited
  // Guarded by mu. Scans are numbered from 1; `started` is the number of the last one
  // begun, `done` of the last one finished, whose list is `latest`.
  std::uint64_t started = 0, done = 0;
  bool wanted = false;  // a caller waits for a scan that has not started yet
  bool stopping = false, exited = false;
  std::shared_ptr<const std::vector<AppEntry>> latest;

  void run() {
    std::unique_lock lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return stopping || wanted; });
      if (stopping) break;
      wanted = false;
      const std::uint64_t n = ++started;
      lk.unlock();
      std::vector<AppEntry> list;
      try {
        list = scan();
      } catch (...) {
        // The listing is best effort: a scan that breaks down answers an empty list.
        list.clear();
      }
      auto result = std::make_shared<const std::vector<AppEntry>>(std::move(list));
      lk.lock();
      latest = std::move(result);
      done = n;
      cv.notify_all();
    }
    exited = true;
    cv.notify_all();
  }
};

IndexWorker::IndexWorker(ScanFn scan) : state_(std::make_shared<State>()) {
  state_->scan = scan ? std::move(scan) : ScanFn([] { return scan_apps(); });
}

IndexWorker::~IndexWorker() {
  std::unique_lock lk(state_->mu);
  state_->stopping = true;
  state_->cv.notify_all();
  if (!thread_.joinable()) return;
  if (state_->cv.wait_for(lk, kStopGrace, [&] { return state_->exited; })) {
    lk.unlock();
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::vector<AppEntry> IndexWorker::scan() {
  // Callers may still be waiting while the worker is destroyed: past the start they
  // touch only the shared state.
  const std::shared_ptr<State> st = state_;
  std::unique_lock lk(st->mu);
  if (st->stopping) return {};
  if (!thread_.joinable()) thread_ = std::thread([st] { st->run(); });
  // The next scan to start is the first that can see what the caller expects to see.
  const std::uint64_t target = st->started + 1;
  st->wanted = true;
  st->cv.notify_all();
  st->cv.wait(lk, [&] { return st->stopping || st->done >= target; });
  if (st->done < target) return {};
  return *st->latest;
}

}  // namespace lumo::app_index
