#pragma once
// The worker behind `index_apps`: one thread of its own runs the scan, so a slow folder
// tree never holds a thread of the host's pool, and callers that ask while a scan is
// under way share the next one instead of starting one each. Every caller gets the
// result of a scan that started after it asked.
//
// Threading: scan() from any thread; several callers may wait at once. The thread is
// started by the first scan(). Destruction answers waiting callers with an empty list
// and waits at most kStopGrace for a running scan; one still running after that is
// left to end on its own.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/app_index/scan.h"

namespace lumo::app_index {

class IndexWorker {
 public:
  static constexpr std::chrono::milliseconds kStopGrace{500};
  using ScanFn = std::function<std::vector<AppEntry>()>;

  // `scan` defaults to scan_apps(). A scan that throws yields an empty list.
  explicit IndexWorker(ScanFn scan = {});
  ~IndexWorker();
  IndexWorker(const IndexWorker&) = delete;
  IndexWorker& operator=(const IndexWorker&) = delete;

  // Blocks until a scan that started after this call has finished, and returns it.
  std::vector<AppEntry> scan();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;  // started by the first scan(); guarded by State::mu
};

}  // namespace lumo::app_index
