/*
 * Reads the system's real-time clock and folds its seconds and nanoseconds into one millisecond
 * count, served by a single process-wide object.
 */
#include <time.h>

#include "core/platform/clock.h"

namespace lumo {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint64_t now_ms() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace lumo
