#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/platform/uuid.h"

namespace lumo {
namespace {

void fill_random(std::uint8_t* out, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = getrandom(out + got, len - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No getrandom (very old kernel or a seccomp filter): fall back to the C++
      // library's device, which reads the same kernel source.
      std::random_device rd;
      for (; got < len; ++got) out[got] = static_cast<std::uint8_t>(rd());
    }
  }
}

}  // namespace

std::string new_uuid_v4() {
  std::uint8_t b[16];
  fill_random(b, sizeof b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace lumo
