#include "core/app_index/index_worker.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumo::app_index {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;

// A scan that reports its own number and can be held until the test lets it finish.
struct HeldScan {
  std::mutex mu;
  std::condition_variable cv;
  int runs = 0;
  bool held = false;
  bool in_scan = false;

  IndexWorker::ScanFn fn() {
    return [this] {
      std::unique_lock lk(mu);
      const int n = ++runs;
      in_scan = true;
      cv.notify_all();
      cv.wait(lk, [&] { return !held; });
      in_scan = false;
      return std::vector<AppEntry>{{"id", "scan " + std::to_string(n), "/p", kKindApp}};
    };
  }
  void hold(bool on) {
    std::lock_guard lk(mu);
    held = on;
    cv.notify_all();
  }
  void wait_in_scan() {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return in_scan; });
  }
};

std::string name_of(const std::vector<AppEntry>& list) { return list.empty() ? "" : list[0].name; }

TEST(IndexWorker, CallersDuringAScanShareTheNextOne) {
  auto held = std::make_shared<HeldScan>();
  IndexWorker worker(held->fn());
  EXPECT_EQ(name_of(worker.scan()), "scan 1");

  held->hold(true);
  auto first = std::async(std::launch::async, [&] { return name_of(worker.scan()); });
  held->wait_in_scan();
  // These ask while scan 2 runs: it may have missed what they expect, so they wait for
  // scan 3, which all of them share.
  std::vector<std::future<std::string>> later;
  for (int i = 0; i < 4; ++i) later.push_back(std::async(std::launch::async, [&] { return name_of(worker.scan()); }));
  std::this_thread::sleep_for(50ms);
  held->hold(false);
  // Scan 3 may already have finished when the first caller wakes; either is fresh for it.
  EXPECT_THAT(first.get(), AnyOf("scan 2", "scan 3"));
  for (auto& f : later) EXPECT_EQ(f.get(), "scan 3");
  EXPECT_EQ(held->runs, 3);
}

TEST(IndexWorker, AFailingScanAnswersAnEmptyList) {
  IndexWorker worker([]() -> std::vector<AppEntry> { throw std::runtime_error("broken"); });
  EXPECT_TRUE(worker.scan().empty());
}

TEST(IndexWorker, DestructionDoesNotWaitForAStuckScan) {
  auto held = std::make_shared<HeldScan>();
  held->hold(true);
  auto worker = std::make_unique<IndexWorker>(held->fn());
  auto waiting = std::async(std::launch::async, [&] { return worker->scan().size(); });
  held->wait_in_scan();
  const auto t0 = std::chrono::steady_clock::now();
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, IndexWorker::kStopGrace + 2s);
  EXPECT_EQ(waiting.get(), 0u) << "the waiting caller is answered with an empty list";
  held->hold(false);  // the left-over thread ends on its own, holding only shared state
}

}  // namespace
}  // namespace lumo::app_index
