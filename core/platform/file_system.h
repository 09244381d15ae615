#pragma once
// The narrow file-system interface under the companionship store. Every durable
// effect is an explicit call, so a fault-injecting implementation can count the
// steps of a save and fail or "lose power" at any one of them.
//
// Durability contract (what a caller may rely on after a power loss):
// - write_file() alone guarantees nothing; the content is durable once sync_file()
//   of the same path succeeds.
// - copy_file() returns only after the destination's content is durable.
// - A name created or replaced by write_file(), copy_file() or rename() is durable
//   once sync_dir() of its folder succeeds. create_dirs() makes the folders it
//   creates durable before it returns.
//
// Errors carry the operating system's own message text. Implementations are safe to
// call from any thread; callers serialise access to the same paths themselves.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace lumo {

struct FileInfo {
  std::uint64_t size = 0;
  bool is_dir = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates `path` and any missing parents; success when it already exists as a folder.
  virtual Status create_dirs(const std::string& path) = 0;
  // Creates or truncates `path` and writes all of `data` (interrupted writes are
  // retried; a write that accepts zero bytes fails with "failed to write whole buffer").
  virtual Status write_file(const std::string& path, std::string_view data) = 0;
  // Flushes the content of `path` to the disk.
  virtual Status sync_file(const std::string& path) = 0;
  // Whole content of `path`.
  virtual Result<std::string> read_file(const std::string& path) = 0;
  // Metadata of `path`; an error when it does not exist or cannot be examined.
  virtual Result<FileInfo> stat(const std::string& path) = 0;
  // Whether `path` exists: false only when the system says there is no such entry;
  // an error when that cannot be told (permissions, I/O), so a caller never takes a
  // failing disk for a missing file.
  virtual Result<bool> exists(const std::string& path) = 0;
  // Copies `from` onto `to` (created or truncated), then flushes `to`.
  virtual Status copy_file(const std::string& from, const std::string& to) = 0;
  // Atomically moves `from` onto `to`, replacing `to` if it exists.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Flushes the entries of the folder `path` (names created, replaced or removed).
  virtual Status sync_dir(const std::string& path) = 0;
};

// The real file system of the machine. The returned object lives for the whole process.
FileSystem& os_file_system();

}  // namespace lumo
