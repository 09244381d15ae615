#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Err sys_error() { return Err{std::strerror(errno), errno == ENOENT ? ErrorKind::kNotFound : ErrorKind::kIo}; }

}  // namespace

Result<std::string> read_regular_file(const std::string& path, RegularFileLimits limits) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!limits.follow_links) flags |= O_NOFOLLOW;
  Fd f{::open(path.c_str(), flags)};
  if (f.fd < 0) return sys_error();
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return sys_error();
  if (!S_ISREG(st.st_mode)) return Err{"not a regular file"};
  if (std::uint64_t(st.st_size) > limits.max_bytes) return Err{"file too large"};
  // A regular file never blocks, but reads go back to the ordinary mode all the same.
  ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);

  std::string out;
  out.reserve(size_t(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sys_error();
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + size_t(n) > limits.max_bytes) return Err{"file too large"};
    out.append(buf, size_t(n));
  }
  return out;
}

Status write_new_file(const std::string& path, std::string_view data) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sys_error();
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (f.fd < 0) return sys_error();
  while (!data.empty()) {
    ssize_t n = ::write(f.fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? sys_error() : Err{"failed to write whole buffer", ErrorKind::kIo};
    data.remove_prefix(size_t(n));
  }
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return sys_error();
  return Ok();
}

}  // namespace lumo
