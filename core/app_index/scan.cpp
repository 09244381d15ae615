#include "core/app_index/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

bool has_desktop_extension(std::string_view rel) {
  std::string_view name = rel.substr(rel.rfind('/') + 1);  // npos + 1 == 0
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_lower(std::string(name.substr(dot + 1))) == "desktop";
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

// Trims Unicode white space at both ends of valid UTF-8.
std::string trim_unicode(const std::string& s) {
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
  return seen ? s.substr(begin, end - begin) : std::string();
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
class Walker {
 public:
  using OnFile = std::function<void(const std::string& path, const std::string& rel)>;
  explicit Walker(OnFile on_file) : on_file_(std::move(on_file)) {}

  void walk_root(const std::string& root) {
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    walk(root, "", DirId{st.st_dev, st.st_ino});
  }

 private:
  void walk(const std::string& dir, const std::string& rel, DirId id) {
    if (!walked_.insert(id).second) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // Read the listing first so deep trees never hold more than one folder open.
    std::vector<std::pair<std::string, unsigned char>> names;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name, e->d_type);
    }
    ::closedir(d);
    for (auto& [name, type] : names) {
      std::string path = dir + "/" + name;
      std::string child_rel = rel.empty() ? name : rel + "/" + name;
      if (type == DT_REG) {
        on_file_(path, child_rel);
        continue;
      }
      // Links, folders and unknown types: classify with links followed; a failed read
      // (a broken link) counts as a file.
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        walk(path, child_rel, DirId{st.st_dev, st.st_ino});
      else
        on_file_(path, child_rel);
    }
  }

  OnFile on_file_;
  std::unordered_set<DirId, DirIdHash> walked_;
};

// Reads and filters one candidate file; nullopt when it is not a listed launcher.
std::optional<std::string> listed_name(const std::string& path, const EntryEnv& env, std::string& buf) {
  if (!read_small_file(path, buf)) return std::nullopt;
  auto entry = parse_desktop_entry(buf, env.locales);
  if (!entry || !is_listed(*entry, env)) return std::nullopt;
  if (!valid_utf8(entry->name)) return std::nullopt;
  std::string name = trim_unicode(entry->name);
  if (name.empty()) return std::nullopt;
  return name;
}

std::string desktop_id(std::string rel) {
  std::replace(rel.begin(), rel.end(), '/', '-');
  if (rel.size() > 8) rel.resize(rel.size() - 8);  // ".desktop", any letter case
  return rel;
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
  std::string out;
  out.reserve(s.size());
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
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
  std::string check = ascii_lower(path + "/" + name);
  for (const char* w : kExclusionWords)
    if (check.find(w) != std::string::npos) return true;
  return false;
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
  std::unordered_set<std::string> names;  // ASCII-lower-cased names of kept entries
  std::unordered_set<std::string> ids;    // desktop-file ids seen under app_dirs
  std::string buf;

  auto consider_file = [&](const std::string& path) {
    auto name = listed_name(path, env, buf);
    if (!name) return;
    std::string text = utf8_lossy(path);
    if (is_excluded(text, *name)) return;
    if (!names.insert(ascii_lower(*name)).second) return;
    kept.push_back({text, *name, text, kKindApp});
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

  std::unordered_set<std::string> paths;
  for (const auto& e : kept) paths.insert(ascii_lower(e.path));
  for (const auto& dir : roots.packaged_dirs) {
    if (DIR* d = ::opendir(dir.c_str())) {
      ::closedir(d);
    } else {
      if (errno != ENOENT && errno != ENOTDIR)
        std::cerr << "[search] AppsFolder enumeration failed: " << dir << ": " << std::strerror(errno) << "\n";
      continue;
    }
    Walker packaged([&](const std::string& path, const std::string& rel) {
      if (!has_desktop_extension(rel)) return;
      auto name = listed_name(path, env, buf);
      if (!name) return;
      std::string text = utf8_lossy(path);
      if (!paths.insert(ascii_lower(text)).second) return;
      kept.push_back({utf8_lossy(desktop_id(rel)), *name, text, kKindPackaged});
    });
    packaged.walk_root(dir);
  }

  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) keys.emplace_back(ascii_lower(kept[i].name), i);
  // std::string compares bytes as unsigned char, and a prefix sorts first.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AppEntry> out;
  out.reserve(kept.size());
  for (auto& k : keys) out.push_back(std::move(kept[k.second]));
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
