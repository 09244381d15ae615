// index_apps against the I/O floor: listing the same folders and reading the same
// files, measured alternately in the same run. Tree: 5,000 synthetic desktop entries
// (with the many translations real ones carry) plus the machine's own
// /usr/share/applications. "cold" evicts the files from the page cache
// (posix_fadvise DONTNEED) before each measured pass, "warm" does not.
//
// Reported per case: scan_ms, floor_ms, ratio = scan / floor (target: <= 2).

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app_index/scan.h"

namespace {

using lumo::app_index::EntryEnv;
using lumo::app_index::ScanRoots;

constexpr int kEntries = 5000;

// The text depends only on i, so each run builds the same tree. The special cases cannot overlap:
// repeated names need i to end in 7, NoDisplay in 3 and OnlyShowIn in 9. For example, entry 57 is
// named "PROGRAM 56" and entry 56 "Program 56".
std::string make_entry(int i) {
  static const char* kLocales[] = {"ar", "bg", "ca", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hu",
                                   "it", "ja", "ko", "nl", "pl", "pt", "pt_BR", "ru", "sk", "sv", "tr",
                                   "uk", "zh_CN", "zh_TW"};
  std::string s = "[Desktop Entry]\nVersion=1.0\nType=Application\n";
  // Every 50th name repeats another's in a different letter case.
  s += "Name=" + std::string(i % 50 == 7 ? "PROGRAM " : "Program ") + std::to_string(i % 50 == 7 ? i - 1 : i) + "\n";
  // Adds 26 translated names, of which only zh_CN matches a locale that BM_IndexApps asks for.
  for (const char* l : kLocales) s += std::string("Name[") + l + "]=Program " + std::to_string(i) + " " + l + "\n";
  s += "Comment=Does something useful with files and folders\n";
  for (const char* l : kLocales)
    s += std::string("Comment[") + l + "]=Does something useful with files and folders (" + l + ")\n";
  s += "Exec=program-" + std::to_string(i) + " %U\nIcon=program-" + std::to_string(i) + "\nTerminal=false\n";
  s += "Categories=Utility;Development;\nKeywords=tool;files;\n";
  // Hits 3, 23, 43 and so on: 250 of the 5,000 entries are marked as hidden from menus.
  if (i % 20 == 3) s += "NoDisplay=true\n";
  // Another 125 entries (9, 49, 89 and so on) are limited to a desktop other than the GNOME set in
  // BM_IndexApps.
  if (i % 40 == 9) s += "OnlyShowIn=KDE;\n";
  // The second group has its own Name and Exec, which belong to the action and must not replace
  // those of the entry.
  s += "\n[Desktop Action new-window]\nName=New Window\nExec=program-" + std::to_string(i) + " --new\n";
  return s;
}

// Owns the synthetic tree on disk. The destructor removes only root, so the machine's own
// applications folder is read but not changed.
struct Tree {
  std::string root;
  ScanRoots roots;
  std::vector<std::string> files;

  Tree() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array. Eviction
    // needs disk-backed files: tmpfs, often used for /tmp, keeps its pages in memory.
    char tmpl[] = "/var/tmp/lumo-bench-apps-XXXXXX";
    root = ::mkdtemp(tmpl);
    std::string apps = root + "/data/applications";
    for (int i = 0; i < kEntries; ++i) {
      // Multiples of 5 go straight into the applications folder (1,000 files); the rest spread
      // over 20 vendor folders of 200 each. Entry 7 lands in vendor7, entry 25 in the top folder.
      std::string dir = apps + (i % 5 == 0 ? "" : "/vendor" + std::to_string(i % 25));
      std::filesystem::create_directories(dir);
      std::string p = dir + "/program-" + std::to_string(i) + ".desktop";
      std::ofstream(p) << make_entry(i);
    }
    roots.app_dirs = {apps, "/usr/share/applications"};
    for (const auto& dir : roots.app_dirs) {
      // A fresh error code per root: a missing folder ends only its own walk, and the next root is
      // still listed.
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path().string());
    }
  }
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A length of 0 means up to the end of the file. Only file contents are covered, so folder
  // listings may still come from memory in a cold pass.
  void evict() const {
    for (const auto& f : files) {
      int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
};

// The floor: list every folder (recursively) and read every file completely.
size_t list_and_read(const std::string& dir, std::vector<char>& buf) {
  size_t bytes = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  // Names are collected and the folder closed before descending, so nested calls do not hold a
  // directory descriptor open at each level.
  std::vector<std::pair<std::string, unsigned char>> names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name, e->d_type);
  ::closedir(d);
  for (auto& [name, type] : names) {
    std::string p = dir + "/" + name;
    // Anything not reported as a directory is opened as a file. If it cannot be read, the loop
    // below ends at once and adds nothing.
    if (type == DT_DIR) {
      bytes += list_and_read(p, buf);
      continue;
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) bytes += size_t(n);
    ::close(fd);
  }
  return bytes;
}

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_IndexApps(benchmark::State& state) {
  // Shared by the warm and cold cases and built once, outside the timed sections.
  static Tree tree;
  const bool cold = state.range(0) == 1;
  EntryEnv env;
  env.locales = {"zh_CN", "zh"};
  env.desktops = {"GNOME"};
  env.path_dirs = {"/usr/bin"};
  std::vector<char> buf(1 << 16);
  double floor_total = 0, scan_total = 0;
  size_t listed = 0;
  for (auto _ : state) {
    if (cold) tree.evict();
    size_t bytes = 0;
    floor_total += seconds([&] {
      for (const auto& d : tree.roots.app_dirs) bytes += list_and_read(d, buf);
    });
    benchmark::DoNotOptimize(bytes);
    // The floor pass has just read the files back into the page cache. Without this second
    // eviction the scan would run warm against a cold floor and the ratio would come out too low.
    if (cold) tree.evict();
    // The list is destroyed inside the timed lambda, so freeing it counts as scan time.
    double t = seconds([&] {
      auto list = lumo::app_index::scan_apps(tree.roots, env);
      listed = list.size();
      benchmark::DoNotOptimize(list);
    });
    scan_total += t;
    // Only the scan is reported as iteration time; eviction and the floor pass stay out. This
    // relies on UseManualTime in the registration.
    state.SetIterationTime(t);
  }
  const double n = double(state.iterations());
  state.counters["scan_ms"] = scan_total / n * 1e3;
  state.counters["floor_ms"] = floor_total / n * 1e3;
  // A ratio of totals, so the iteration count cancels out: 0.6 s of scans over 0.4 s of floor
  // gives 1.5.
  state.counters["ratio"] = scan_total / floor_total;
  state.counters["files"] = double(tree.files.size());
  state.counters["listed"] = double(listed);
}
BENCHMARK(BM_IndexApps)->Arg(0)->Arg(1)->ArgName("cold")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
