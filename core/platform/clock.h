#pragma once
// Wall-clock time as epoch milliseconds (milliseconds since 1970-01-01T00:00:00Z).

#include <atomic>
#include <cstdint>

namespace lumo {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current instant, truncated to whole milliseconds; a clock before 1970 reads 0.
  // Any thread.
  virtual std::uint64_t now_ms() = 0;
};

// The system's real-time clock. Lives for the whole process.
Clock& system_clock();

// A clock that only moves when a test moves it. Any thread.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::uint64_t start_ms = 0) : now_(start_ms) {}
  std::uint64_t now_ms() override { return now_.load(); }
  void set(std::uint64_t ms) { now_.store(ms); }
  void advance(std::uint64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::uint64_t> now_;
};

}  // namespace lumo
