#pragma once
// Reading whole files that come from outside (desktop entries, icons, caches) without
// ever blocking on something that is not a file: the path is opened non-blocking, so a
// FIFO or a device never holds the caller in open(), and anything but a regular file is
// refused before a byte is read. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace lumo {

struct RegularFileLimits {
  std::size_t max_bytes;      // a larger file is refused without being read
  bool follow_links = true;   // false: a symbolic link as the last component is refused
};

// The whole content of the regular file at `path`. Errors: the system's text when it
// cannot be opened or read, "not a regular file", "file too large".
Result<std::string> read_regular_file(const std::string& path, RegularFileLimits limits);

// The same into `out`, whose storage is reused: for readers of many small files.
Status read_regular_file_into(const std::string& path, RegularFileLimits limits, std::string& out);

// Creates `path` afresh (an existing entry of that name, whatever it is, is removed
// first; links are never followed) and writes `data` to it.
Status write_new_file(const std::string& path, std::string_view data);

}  // namespace lumo
