#pragma once
// Test helpers shared by the companionship tests: a temporary folder on the real
// file system that is removed afterwards.

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/companionship/store.h"

namespace lumo::companionship::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lumo-ledger-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Writes an archive as it stands, without the commit's revision step, for tests
// that set up or inspect the files exactly.
struct StoreWriter {
  static Status write(Store& store, Store::Lock& lock, const Archive& archive) { return store.write(lock, archive); }
};

}  // namespace lumo::companionship::testing
