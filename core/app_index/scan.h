#pragma once
// The application index: every launchable desktop entry under the user's and the
// system's applications folders, the user's desktop folder, and the packaged
// (Flatpak/Snap) exports. Scanned afresh on every call; no state is kept.
//
// Thread safety: scan_apps touches no shared state and may run on several threads at
// once. It must not run on the UI thread (it walks whole folder trees).

#include <string>
#include <vector>

#include "core/app_index/desktop_entry.h"
#include "core/util/json.h"

namespace lumo::app_index {

inline constexpr const char* kKindApp = "app";
inline constexpr const char* kKindPackaged = "store_app";

struct AppEntry {
  std::string id;    // file entry: the path; packaged entry: the desktop-file id
  std::string name;  // localised Name, trimmed
  std::string path;  // the .desktop file (invalid UTF-8 replaced by U+FFFD)
  std::string kind;  // kKindApp or kKindPackaged
  friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

struct ScanRoots {
  // Walked in order: $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
  // A desktop-file id (path below the root, '/' as '-') seen in an earlier root hides
  // the same id in later ones, as the desktop does.
  std::vector<std::string> app_dirs;
  // The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop);
  // empty when none can be named or it is the home folder itself.
  std::string desktop_dir;
  // Packaged exports, listed as kKindPackaged.
  std::vector<std::string> packaged_dirs;

  static ScanRoots from_environment();
};

// The listing, sorted by ASCII-lower-cased name bytes (stable). File entries are
// de-duplicated by name (ASCII case-insensitive, first wins) and filtered by the
// exclusion words; packaged entries only by path. Unreadable folders and files leave
// entries out; the scan never fails.
std::vector<AppEntry> scan_apps(const ScanRoots& roots, const EntryEnv& env);
// The same with roots and environment read from the process environment.
std::vector<AppEntry> scan_apps();

// Wire form: [{id, name, path, kind, icon_path: null, last_used_at: null, use_count: 0}].
Json to_json(const std::vector<AppEntry>& entries);

// True when path + "/" + name, ASCII-lower-cased, contains an exclusion word.
bool is_excluded(const std::string& path, const std::string& name);

// Text helpers shared with the icon service.
std::string ascii_lower(std::string s);
// Valid UTF-8 kept; each invalid byte sequence becomes U+FFFD.
std::string utf8_lossy(const std::string& s);

}  // namespace lumo::app_index
