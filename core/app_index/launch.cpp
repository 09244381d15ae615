#include "core/app_index/launch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/app_index/recent.h"
#include "core/platform/app_launch.h"

namespace lumo::app_index {

Status launch_and_record(const std::string& path, const std::string& cache_dir) {
  Status result = Ok();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    result = Err{std::strerror(errno)};
  } else if (auto s = launch_path(path); !s) {
    result = Err{"无法通过桌面启动应用：" + s.error()};
  }
  if (!result) {
    std::cerr << "[search] launch failed: " << result.error() << "\n";
    return result;
  }
  if (!cache_dir.empty()) record_launch(cache_dir, path);
  return Ok();
}

}  // namespace lumo::app_index
