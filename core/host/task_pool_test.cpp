#include "core/host/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// Blocking tasks each get a thread: more of them than there are workers can all wait
// on one another at once.
TEST(TaskPool, BlockingTasksDoNotWaitForEachOtherOrForTheWorkers) {
  TaskPool pool(1);
  constexpr int kTasks = 6;
  std::atomic<int> arrived = 0, left = 0;
  for (int i = 0; i < kTasks; ++i)
    pool.spawn_blocking([&] {
      ++arrived;
      while (arrived.load() < kTasks) std::this_thread::sleep_for(1ms);
      ++left;
    });
  // The one worker is busy too, and blocking tasks still run.
  std::promise<void> release;
  auto released = release.get_future().share();
  pool.spawn([released] { released.wait(); });
  while (left.load() < kTasks) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(pool.wait_idle_for(20ms)) << "the worker task is still held";
  release.set_value();
  pool.wait_idle();
  EXPECT_TRUE(pool.idle());
}

// Shutdown returns only once every task has finished, including work that running
// tasks spawn while it waits; nothing spawned after it runs.
TEST(TaskPool, ShutdownWaitsForEveryTaskAndTheTasksTheySpawn) {
  TaskPool pool(2);
  std::atomic<int> finished = 0;
  std::promise<void> go;
  auto started = go.get_future().share();
  pool.spawn_blocking([&] {
    started.wait();
    std::this_thread::sleep_for(50ms);
    pool.spawn([&] {
      std::this_thread::sleep_for(20ms);
      ++finished;
    });
    pool.spawn_blocking([&] { ++finished; });
    ++finished;
  });
  for (int i = 0; i < 5; ++i)
    pool.spawn([&] {
      std::this_thread::sleep_for(5ms);
      ++finished;
    });
  auto done = std::async(std::launch::async, [&] { pool.shutdown(); });
  std::this_thread::sleep_for(10ms);
  go.set_value();  // the blocking task spawns after shutdown began
  done.get();
  EXPECT_EQ(finished.load(), 5 + 3);

  pool.spawn([&] { ++finished; });
  pool.spawn_blocking([&] { ++finished; });
  pool.shutdown();
  EXPECT_EQ(finished.load(), 5 + 3);
}

// A finished blocking thread is joined at the next spawn, and what a task captured is
// released before the task counts as finished.
TEST(TaskPool, TaskStateIsReleasedBeforeTheTaskCountsAsDone) {
  TaskPool pool(1);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  pool.spawn_blocking([token = std::move(token)] {});
  pool.wait_idle();
  EXPECT_TRUE(watch.expired());
  auto again = std::make_shared<int>(0);
  watch = again;
  pool.spawn([again = std::move(again)] {});
  pool.wait_idle();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace lumo
