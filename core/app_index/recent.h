#pragma once
// The recent list: recent.json in the icon cache folder, a compact JSON array of the
// paths most recently launched, newest first, unique, at most kRecentLimit. Written
// by launch workers and read by the icon service without a lock: a write racing a
// read can at worst make the read see an empty or older list.

#include <string>
#include <vector>

namespace lumo::app_index {

inline constexpr size_t kRecentLimit = 8;
inline constexpr const char* kIconCacheFolder = "app-icons-v1";
inline constexpr const char* kRecentFile = "recent.json";

// <local data folder>/app-icons-v1, or empty when the folder cannot be named.
std::string icon_cache_dir();

// The list in `cache_dir`/recent.json; empty when the file is missing, unreadable or
// not a JSON array of strings.
std::vector<std::string> read_recent(const std::string& cache_dir);

// Moves `path` to the front (dropping equal elements, exact comparison), keeps the
// first kRecentLimit, creates `cache_dir` if needed and writes the file in place.
// Failures are ignored: the launch it records has already happened.
void record_launch(const std::string& cache_dir, const std::string& path);

}  // namespace lumo::app_index
