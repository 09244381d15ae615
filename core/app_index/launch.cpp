/*
 * Checks a path against the indexed folders and the recent list, then starts it and notes the
 * launch. The work crosses threads: the checks run on the calling thread, the launch in a task
 * dispatched to the host, the recording in a task spawned from there. Each failure ends its path
 * through report(), before the recent list is written.
 */
#include "core/app_index/launch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/app_index/recent.h"
#include "core/platform/app_launch.h"

namespace lumo::app_index {
namespace {

constexpr const char* kLaunchFailed = "无法通过桌面启动应用：";

void report(const std::string& text) { std::cerr << "[search] launch failed: " << text << "\n"; }

// `rel` names a file below a folder: no empty, "." or ".." step leads elsewhere.
bool is_plain_below(std::string_view rel) {
  while (true) {
    size_t slash = rel.find('/');
    std::string_view step = rel.substr(0, slash);
    // An empty step stands for a leading, doubled or trailing slash, as in "a//b" or "a/".
    if (step.empty() || step == "." || step == "..") return false;
    if (slash == std::string_view::npos) return true;
    rel.remove_prefix(slash + 1);
  }
}

bool is_inside(const std::string& path, std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Asks for at least one character after the slash that follows the root; that slash keeps
  // "/apps-x/a" out of "/apps".
  if (root.empty() || root[0] != '/' || path.size() <= root.size() + 1) return false;
  return path.compare(0, root.size(), root) == 0 && path[root.size()] == '/' &&
         is_plain_below(std::string_view(path).substr(root.size() + 1));
}

}  // namespace

bool is_launchable(const std::string& path, const ScanRoots& roots, const std::vector<std::string>& recent) {
  // Must precede both lookups: stat() gets a C string and would stop at the NUL, seeing another
  // path than the one compared here.
  if (path.find('\0') != std::string::npos) return false;
  for (const auto& p : recent)
    if (p == path) return true;
  // Case is ignored for the suffix only; folders are compared exactly.
  if (!ascii_lower(path).ends_with(".desktop")) return false;
  for (const auto* dirs : {&roots.app_dirs, &roots.packaged_dirs})
    for (const auto& root : *dirs)
      if (is_inside(path, root)) return true;
  return !roots.desktop_dir.empty() && is_inside(path, roots.desktop_dir);
}

void launch_and_record(Host& host, const std::string& path, const std::string& cache_dir) {
  if (!is_launchable(path, ScanRoots::from_environment(), read_recent(cache_dir)))
    return report(std::string(kLaunchFailed) + "路径不在应用索引的文件夹中");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return report(std::strerror(errno));
  // The launcher reads the file on the UI thread: a FIFO there would hang the program.
  if (!S_ISREG(st.st_mode)) return report(std::string(kLaunchFailed) + "不是普通文件");
  // The strings are copied because the task can outlive this call; the host is held by reference
  // and must outlive it.
  host.dispatch([&host, path, cache_dir] {
    if (auto s = launch_path(path); !s) return report(kLaunchFailed + s.error());
    if (!cache_dir.empty()) host.spawn([path, cache_dir] { record_launch(cache_dir, path); });
  });
}

}  // namespace lumo::app_index
