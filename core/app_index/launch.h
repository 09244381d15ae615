#pragma once
// Launching an indexed program as the desktop would, then recording it in the recent
// list. Runs on a pool thread; never on the UI thread.

#include <string>

#include "core/util/result.h"

namespace lumo::app_index {

// Checks that `path` exists, hands it to the desktop launcher (platform/app_launch.h)
// and, on success, records it in `cache_dir`'s recent list. A failure is written to
// stderr as "[search] launch failed: <text>" and leaves the recent list alone; it is
// also returned so callers and tests can see it.
Status launch_and_record(const std::string& path, const std::string& cache_dir);

}  // namespace lumo::app_index
