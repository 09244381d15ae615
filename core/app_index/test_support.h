#pragma once
// Helpers for this module's tests and benchmarks: a temporary folder tree that is
// removed on destruction, and environment variables restored on destruction.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo::app_index::test_support {

class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumo-apps-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  // Writes `text` to root/rel, creating folders.
  std::string write(const std::string& rel, const std::string& text) const {
    std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string mkdir(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }

 private:
  std::string root_;
};

// A minimal launcher entry with the given Name line(s) and extra keys.
inline std::string entry(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

class ScopedEnv {
 public:
  void set(const char* key, const std::optional<std::string>& value) {
    if (!saved_.count(key)) {
      const char* old = std::getenv(key);
      saved_[key] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(key, value->c_str(), 1);
    else ::unsetenv(key);
  }
  ~ScopedEnv() {
    for (auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Runs `fn` on a thread of its own and tells whether it finished within `limit`. When it
// did not, each FIFO in `fifos` is given a reader (drained) and, over and over, a writer
// that closes at once, until `fn` returns: code stuck opening or reading one of them
// then sees the end of input, code stuck opening one for writing gets its reader, and
// the test fails instead of hanging.
template <class Fn>
bool finishes_within(std::chrono::milliseconds limit, const std::vector<std::string>& fifos, Fn fn) {
  auto done = std::async(std::launch::async, std::move(fn));
  if (done.wait_for(limit) == std::future_status::ready) return true;
  std::vector<int> readers;
  for (const auto& f : fifos)
    if (int fd = ::open(f.c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) readers.push_back(fd);
  char buf[4096];
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const auto& f : fifos)
      if (int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    for (int fd : readers)
      while (::read(fd, buf, sizeof buf) > 0) {
      }
  }
  for (int fd : readers) ::close(fd);
  return false;
}

}  // namespace lumo::app_index::test_support
