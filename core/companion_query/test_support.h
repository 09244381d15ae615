#pragma once
// Helpers for the statistics query tests: an archive folder on the real file system
// in a temporary folder, a store over it, a settable clock, and command calls that go
// through the real argument decoding of the command table. Also a scoped time zone.

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <optional>
#include <string>

#include "core/module/command_registry.h"
#include "core/companionship/archive_json.h"
#include "core/companionship/store.h"
#include "core/companionship/test_support.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"

namespace lumo::query_testing {

// Sets TZ for its lifetime and restores the previous value afterwards.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

class LedgerFolder {
 public:
  // Writes `archive` as the main copy, the way the store writes it.
  void write(const companionship::Archive& archive) {
    companionship::testing::write_text(folder_ + "/state.json", companionship::serialize_archive(archive));
  }
  void write_raw(const std::string& name, const std::string& text) {
    companionship::testing::write_text(folder_ + "/" + name, text);
  }
  // A committed change, as a finalize makes it: the new archive with revision + 1.
  void commit(companionship::Archive& archive) {
    auto lock = store->lock();
    (void)store->commit(*lock, archive);
  }

  // Decodes `args` against the row's declaration, then runs its body. The
  // arguments pass through their text form first, as they do on the way from a page
  // (a literal 5 built here is a signed number; read from text it is unsigned).
  Result<Json> call(std::string_view name, const Json& args = Json::object()) {
    const CommandRow* row = commands.find(name);
    if (!row) return Err{"no body registered"};
    auto decoded = decode_args(*row, Json::parse(args.dump()));
    if (!decoded) return decoded;
    return row->body(*decoded);
  }

 private:
  companionship::testing::TempDir dir_;
  std::string folder_ = make_folder(dir_.path() + "/companionship-production");

  static std::string make_folder(std::string path) {
    (void)os_file_system().create_dirs(path);
    return path;
  }

 public:
  FakeClock clock;
  std::shared_ptr<companionship::Store> store = std::make_shared<companionship::Store>(os_file_system(), folder_);
  CommandRegistry commands;
};

}  // namespace lumo::query_testing
