#include "core/app_index/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <functional>
#include <iostream>
#include <unordered_set>

#include "core/platform/folders.h"
#include "core/platform/regular_file.h"

namespace lumo::app_index {
namespace {

constexpr const char* kExclusionWords[] = {
    "uninstall", "uninstaller", "卸载", "安装", "installer", "setup.exe", "update.exe",
    "updater", "maintenance", "repair", "crashreport", "crash reporter", "诊断工具"};

// Desktop files are a few KiB; anything larger is not one worth listing.
constexpr size_t kMaxEntryBytes = 1 << 20;

char lower_char(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool has_desktop_extension(std::string_view rel) {
  std::string_view name = rel.substr(rel.rfind('/') + 1);  // npos + 1 == 0
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  constexpr std::string_view kExt = "desktop";
  if (ext.size() != kExt.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (lower_char(ext[i]) != kExt[i]) return false;
  return true;
}

// is_excluded with the lower-cased text built in `check`, whose storage is reused.
bool is_excluded_into(std::string_view path, std::string_view name, std::string& check) {
  check.assign(path);
  check += '/';
  check += name;
  for (char& c : check) c = lower_char(c);
  for (const char* w : kExclusionWords)
    if (check.find(w) != std::string::npos) return true;
  return false;
}

bool read_small_file(const std::string& path, std::string& out) {
  return read_regular_file_into(path, {kMaxEntryBytes}, out).ok();
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 if invalid.
size_t utf8_seq(std::string_view s, size_t i, char32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len;
  char32_t v;
  if (c < 0x80) { *cp = c; return 1; }
  if (c >= 0xC2 && c <= 0xDF) len = 2, v = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, v = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, v = c & 0x07;
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)))
    return 0;
  *cp = v;
  return len;
}

bool valid_utf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_seq(s, i, &cp);
    if (!n) return false;
    i += n;
  }
  return true;
}

bool is_unicode_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Trims Unicode white space at both ends of valid UTF-8, in place.
void trim_unicode(std::string& s) {
  size_t begin = 0, end = 0;
  bool seen = false;
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_seq(s, i, &cp);
    if (!is_unicode_space(cp)) {
      if (!seen) begin = i, seen = true;
      end = i + n;
    }
    i += n;
  }
  if (!seen) return s.clear();
  s.erase(end);
  s.erase(0, begin);
}

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};

struct DirIdHash {
  size_t operator()(const DirId& d) const { return std::hash<dev_t>()(d.dev) * 31 + std::hash<ino_t>()(d.ino); }
};

// Depth-first, in listing order, each sub-folder walked completely where it is met.
// Links are followed, but every real folder (device and inode) is walked once only:
// a link back into its own ancestors, a link to "/" or a chain of folders each
// linking twice to the next cannot make the walk loop or grow beyond the tree.
//
// The callback sees the path and the path below the root in buffers the walk reuses:
// valid during the call only.
class Walker {
 public:
  using OnFile = std::function<void(const std::string& path, const std::string& rel)>;
  explicit Walker(OnFile on_file) : on_file_(std::move(on_file)) {}

  void walk_root(const std::string& root) {
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    path_ = root;
    rel_.clear();
    walk(DirId{st.st_dev, st.st_ino});
  }

 private:
  // Walks the folder named by path_ (rel_ below the root); both are as they were on return.
  void walk(DirId id) {
    if (!walked_.insert(id).second) return;
    DIR* d = ::opendir(path_.c_str());
    if (!d) return;
    // Read the listing first so deep trees never hold more than one folder open. The
    // names go end to end into one buffer.
    struct Item {
      size_t offset, size;
      unsigned char type;
    };
    std::string pool;
    std::vector<Item> items;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      size_t n = std::strlen(e->d_name);
      items.push_back({pool.size(), n, e->d_type});
      pool.append(e->d_name, n);
    }
    ::closedir(d);
    const size_t path_size = path_.size(), rel_size = rel_.size();
    for (const Item& item : items) {
      std::string_view name(pool.data() + item.offset, item.size);
      path_.resize(path_size);
      path_ += '/';
      path_ += name;
      rel_.resize(rel_size);
      if (rel_size) rel_ += '/';
      rel_ += name;
      if (item.type == DT_REG) {
        on_file_(path_, rel_);
        continue;
      }
      // Links, folders and unknown types: classify with links followed; a failed read
      // (a broken link) counts as a file.
      struct stat st;
      if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        walk(DirId{st.st_dev, st.st_ino});
      else
        on_file_(path_, rel_);
    }
    path_.resize(path_size);
    rel_.resize(rel_size);
  }

  OnFile on_file_;
  std::unordered_set<DirId, DirIdHash> walked_;
  std::string path_, rel_;
};

// Reads and filters one candidate file; nullopt when it is not a listed launcher.
std::optional<std::string> listed_name(const std::string& path, const EntryEnv& env, std::string& buf) {
  if (!read_small_file(path, buf)) return std::nullopt;
  auto entry = parse_desktop_entry(buf, env.locales);
  if (!entry || !is_listed(*entry, env)) return std::nullopt;
  if (!valid_utf8(entry->name)) return std::nullopt;
  std::string name = std::move(entry->name);
  trim_unicode(name);
  if (name.empty()) return std::nullopt;
  return name;
}

std::string desktop_id(std::string_view rel) {
  if (rel.size() > 8) rel.remove_suffix(8);  // ".desktop", any letter case
  std::string id(rel);
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted value, absolute or "$HOME/...".
std::string desktop_dir_from_config(const std::string& home) {
  auto config = config_home();
  auto text = config ? read_regular_file(*config + "/user-dirs.dirs", {kMaxEntryBytes}) : Err{""};
  if (text) {
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      const std::string key = "XDG_DESKTOP_DIR=";
      if (line.rfind(key, 0) != 0) continue;
      std::string v = line.substr(key.size());
      if (v.size() < 2 || v.front() != '"' || v.back() != '"') break;
      v = v.substr(1, v.size() - 2);
      if (v.rfind("$HOME", 0) == 0) {
        if (home.empty()) return "";
        v = home + v.substr(5);
      }
      if (v.empty() || v[0] != '/') break;
      return v;
    }
  }
  return home.empty() ? "" : home + "/Desktop";
}

}  // namespace

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string utf8_lossy(const std::string& s) {
  // Most text is valid: copy it whole, and decode piece by piece only from the first
  // invalid sequence on.
  char32_t cp;
  size_t valid = 0;
  while (valid < s.size()) {
    if (static_cast<unsigned char>(s[valid]) < 0x80) {
      ++valid;
      continue;
    }
    size_t n = utf8_seq(s, valid, &cp);
    if (!n) break;
    valid += n;
  }
  if (valid == s.size()) return s;
  std::string out(s, 0, valid);
  out.reserve(s.size() + 2);
  for (size_t i = valid; i < s.size();) {
    size_t n = utf8_seq(s, i, &cp);
    if (n) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool is_excluded(const std::string& path, const std::string& name) {
  std::string check;
  return is_excluded_into(path, name, check);
}

ScanRoots ScanRoots::from_environment() {
  ScanRoots r;
  const char* home_env = std::getenv("HOME");
  std::string home = home_env && home_env[0] == '/' ? home_env : "";
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  auto found_data_home = lumo::data_home();
  const std::string data_home = found_data_home ? *found_data_home : "";
  if (!data_home.empty()) r.app_dirs.push_back(data_home + "/applications");
  for (const auto& d : data_dirs()) r.app_dirs.push_back(d + "/applications");

  r.desktop_dir = desktop_dir_from_config(home);
  while (r.desktop_dir.size() > 1 && r.desktop_dir.back() == '/') r.desktop_dir.pop_back();
  // "XDG_DESKTOP_DIR=$HOME/" means the user has no desktop folder; walking the whole
  // home folder instead would be wrong and slow.
  if (r.desktop_dir == home) r.desktop_dir.clear();

  if (!data_home.empty()) r.packaged_dirs.push_back(data_home + "/flatpak/exports/share/applications");
  r.packaged_dirs.push_back("/var/lib/flatpak/exports/share/applications");
  r.packaged_dirs.push_back("/var/lib/snapd/desktop/applications");
  return r;
}

std::vector<AppEntry> scan_apps(const ScanRoots& roots, const EntryEnv& env) {
  std::vector<AppEntry> kept;
  // ASCII-lower-cased names of kept entries, in the order of `kept`: the sort key. A
  // deque never moves its strings, so `names` can hold views of them.
  std::deque<std::string> lower_names;
  std::unordered_set<std::string_view> names;  // of kept file entries
  std::unordered_set<std::string> ids;         // desktop-file ids seen under app_dirs
  std::string buf, check;

  auto keep = [&](AppEntry e, std::string lower) {
    kept.push_back(std::move(e));
    lower_names.push_back(std::move(lower));
  };

  auto consider_file = [&](const std::string& path) {
    auto name = listed_name(path, env, buf);
    if (!name) return;
    std::string text = utf8_lossy(path);
    if (is_excluded_into(text, *name, check)) return;
    std::string lower = ascii_lower(*name);
    if (names.contains(lower)) return;
    keep({text, std::move(*name), std::move(text), kKindApp}, std::move(lower));
    names.insert(lower_names.back());
  };

  Walker apps([&](const std::string& path, const std::string& rel) {
    if (!has_desktop_extension(rel)) return;
    if (!ids.insert(desktop_id(rel)).second) return;
    consider_file(path);
  });
  for (const auto& dir : roots.app_dirs) apps.walk_root(dir);

  if (!roots.desktop_dir.empty()) {
    Walker desk([&](const std::string& path, const std::string& rel) {
      if (has_desktop_extension(rel)) consider_file(path);
    });
    desk.walk_root(roots.desktop_dir);
  }

  // Lower-cased paths of everything kept, built when a packaged folder is first found.
  std::unordered_set<std::string> paths;
  bool paths_built = false;
  for (const auto& dir : roots.packaged_dirs) {
    if (DIR* d = ::opendir(dir.c_str())) {
      ::closedir(d);
    } else {
      if (errno != ENOENT && errno != ENOTDIR)
        std::cerr << "[search] AppsFolder enumeration failed: " << dir << ": " << std::strerror(errno) << "\n";
      continue;
    }
    if (!paths_built) {
      for (const auto& e : kept) paths.insert(ascii_lower(e.path));
      paths_built = true;
    }
    Walker packaged([&](const std::string& path, const std::string& rel) {
      if (!has_desktop_extension(rel)) return;
      auto name = listed_name(path, env, buf);
      if (!name) return;
      std::string text = utf8_lossy(path);
      if (!paths.insert(ascii_lower(text)).second) return;
      std::string lower = ascii_lower(*name);
      keep({utf8_lossy(desktop_id(rel)), std::move(*name), std::move(text), kKindPackaged}, std::move(lower));
    });
    packaged.walk_root(dir);
  }

  // Views compare bytes as unsigned char, and a prefix sorts first.
  std::vector<std::pair<std::string_view, size_t>> keys;
  keys.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) keys.emplace_back(lower_names[i], i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AppEntry> out;
  out.reserve(kept.size());
  for (const auto& k : keys) out.push_back(std::move(kept[k.second]));
  return out;
}

std::vector<AppEntry> scan_apps() { return scan_apps(ScanRoots::from_environment(), EntryEnv::from_environment()); }

Json to_json(const std::vector<AppEntry>& entries) {
  Json arr = Json::array();
  for (const auto& e : entries) {
    Json o;
    o["id"] = e.id;
    o["name"] = e.name;
    o["path"] = e.path;
    o["kind"] = e.kind;
    o["icon_path"] = nullptr;
    o["last_used_at"] = nullptr;
    o["use_count"] = 0u;
    arr.push_back(std::move(o));
  }
  return arr;
}

}  // namespace lumo::app_index
