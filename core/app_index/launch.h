#pragma once
// Launching a program of the index as the desktop would, then recording it in the
// recent list.

#include <string>
#include <vector>

#include "core/app_index/scan.h"
#include "core/host/host.h"

namespace lumo::app_index {

// Whether a page may have `path` launched: a ".desktop" file inside one of the folders
// the index scans (listed today or not: a favourite whose entry is hidden since stays
// launchable), or a path the recent list holds. Decided on the text alone: an absolute
// path whose part below the folder has no empty, "." or ".." step.
bool is_launchable(const std::string& path, const ScanRoots& roots, const std::vector<std::string>& recent);

// Called on a pool thread. Refuses a path that is not launchable, one whose metadata
// cannot be read and one that is not a regular file, hands the rest to the desktop launcher on the UI thread
// (platform/app_launch.h) and, once it started, records it in `cache_dir`'s recent
// list on the pool. A failure is written to stderr as "[search] launch failed: <text>"
// and leaves the recent list alone.
void launch_and_record(Host& host, const std::string& path, const std::string& cache_dir);

}  // namespace lumo::app_index
