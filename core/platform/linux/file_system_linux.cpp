/*
 * Implements the file-system interface with direct POSIX calls, turning errno into an error with
 * the system's text and number. A small owner closes descriptors on early returns, while the
 * success path of a write or flush closes explicitly so that a late error is still reported.
 * Writing and flushing are separate calls, except that copying flushes its destination and folder
 * creation flushes the parent of each new folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/platform/file_system.h"

namespace lumo {
namespace {

Err os_error(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return Err{std::string(text) + " (os error " + std::to_string(err) + ")",
             err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kIo};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closing can report a deferred write error; surface it instead of dropping it.
  Status close() {
    // The member is cleared first so the destructor can't close the number again, when another
    // thread may already have been given it. Linux frees the descriptor even when close() is
    // interrupted, so EINTR is neither retried nor reported.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
    return Ok();
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return Err{"failed to write whole buffer", ErrorKind::kIo};
    // A write may take part of the data: if 4 of 10 bytes went out, the next round offers the
    // remaining 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Status fsync_path(const std::string& path, int flags) {
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return fd.close();
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class LinuxFileSystem final : public FileSystem {
 public:
  Status create_dirs(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Ok();
      return os_error(ENOTDIR);
    }
    if (errno != ENOENT) return os_error(errno);
    // Missing parents are made first: for /a/b/c with only /a present, the recursion makes b, then
    // this call makes c.
    std::string parent = parent_of(path);
    if (parent != path) {
      if (auto s = create_dirs(parent); !s) return s;
    }
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
    // The new entry lives in the parent folder; make it survive a power loss.
    return fsync_path(parent, O_RDONLY | O_DIRECTORY);
  }

  Status write_file(const std::string& path, std::string_view data) override {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return os_error(errno);
    if (auto s = write_all(fd.get(), data); !s) return s;
    return fd.close();
  }

  // A read-only descriptor is enough, as fsync() flushes the file itself and not just what one
  // descriptor wrote.
  Status sync_file(const std::string& path) override { return fsync_path(path, O_RDONLY); }

  Result<std::string> read_file(const std::string& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error(errno);
    std::string out;
    // The size is just a hint for the buffer; the loop reads until the end, so a file that has
    // grown since is read in full.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  Result<FileInfo> stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_error(errno);
    return FileInfo{static_cast<std::uint64_t>(st.st_size), S_ISDIR(st.st_mode)};
  }

  Result<bool> exists(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return os_error(errno);
  }

  Status copy_file(const std::string& from, const std::string& to) override {
    // The source is read whole before the destination is opened, so a failed read leaves `to`
    // untouched rather than truncated.
    auto data = read_file(from);
    if (!data) return std::move(data).take_error();
    Fd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return os_error(errno);
    if (auto s = write_all(fd.get(), *data); !s) return s;
    if (::fsync(fd.get()) != 0) return os_error(errno);
    return fd.close();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    return Ok();
  }

  Status sync_dir(const std::string& path) override { return fsync_path(path, O_RDONLY | O_DIRECTORY); }
};

}  // namespace

FileSystem& os_file_system() {
  static LinuxFileSystem fs;
  return fs;
}

}  // namespace lumo
