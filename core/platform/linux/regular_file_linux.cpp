/*
 * Reads whole regular files under a size cap and writes files afresh, turning failed system calls
 * into Err values. The descriptor is closed on every return path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/platform/regular_file.h"

namespace lumo {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Call it straight after the failing call, before anything else can change errno.
Err sys_error() { return Err{std::strerror(errno), errno == ENOENT ? ErrorKind::kNotFound : ErrorKind::kIo}; }

}  // namespace

// `out` holds exactly the file's bytes only on Ok; an error during reading leaves partial data and
// padding in it.
Status read_regular_file_into(const std::string& path, RegularFileLimits limits, std::string& out) {
  // O_NONBLOCK keeps open from hanging on a FIFO without a writer, before fstat can reject it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!limits.follow_links) flags |= O_NOFOLLOW;
  Fd f{::open(path.c_str(), flags)};
  if (f.fd < 0) return sys_error();
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return sys_error();
  if (!S_ISREG(st.st_mode)) return Err{"not a regular file"};
  if (std::uint64_t(st.st_size) > limits.max_bytes) return Err{"file too large"};
  // Reads of a regular file never block, so the descriptor stays non-blocking. They go
  // straight into `out`, one byte beyond the size seen: a file that grows is noticed.
  std::size_t used = 0;
  out.resize(std::size_t(st.st_size) + 1);
  for (;;) {
    // The cap leaves room for one byte over the limit, which proves the file too large. With a
    // limit of 100, a 10-byte file that keeps growing gets buffers of 11, 22, 44, 88 and 101.
    if (used == out.size()) out.resize(std::min(out.size() * 2, limits.max_bytes + 1));
    ssize_t n = ::read(f.fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sys_error();
    if (n == 0) break;
    used += std::size_t(n);
    if (used > limits.max_bytes) return Err{"file too large"};
  }
  out.resize(used);
  return Ok();
}

Result<std::string> read_regular_file(const std::string& path, RegularFileLimits limits) {
  std::string out;
  if (auto s = read_regular_file_into(path, limits, out); !s) return std::move(s).take_error();
  return out;
}

Status write_new_file(const std::string& path, std::string_view data) {
  // Removing the name first lets O_EXCL create a new file; a link at `path` is itself removed, not
  // its target.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sys_error();
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (f.fd < 0) return sys_error();
  while (!data.empty()) {
    ssize_t n = ::write(f.fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? sys_error() : Err{"failed to write whole buffer", ErrorKind::kIo};
    data.remove_prefix(size_t(n));
  }
  // Ownership leaves `f` first, so the destructor cannot close the descriptor twice; close is
  // checked because it can report a late write error.
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return sys_error();
  return Ok();
}

}  // namespace lumo
