#pragma once
// An in-memory FileSystem for tests that can fail at any step or lose power.
//
// Every call of the FileSystem interface is one step, numbered from 1 since the last
// arm_*() call. The log keeps "<operation> <file name>" for each step, so a test can
// list the injection points it covered.
//
// Power-loss model (the durability contract of file_system.h, taken literally):
// file contents count only once synced (sync_file, or copy_file for its
// destination); names created, replaced or removed count only once their folder is
// synced (sync_dir). When power is lost, every file reverts to its last synced
// content and every folder to its last synced list of names; a file whose name was
// never made durable disappears. Folders made by create_dirs() are durable at once.
//
// Thread-safe: one internal mutex guards all state.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/file_system.h"
#include "core/util/mutex.h"

namespace lumo {

class FaultFileSystem final : public FileSystem {
 public:
  // The text of an injected failure and of every call made while power is off.
  static constexpr const char* kInjectedError = "Input/output error (os error 5)";

  // Step `n` (1-based, counted from now) fails with kInjectedError and has no
  // effect; later steps work.
  void arm_failure(int n);
  // Power goes off just before step `n` (counted from now) would run: that step and
  // every later one fail with kInjectedError until restore_power().
  void arm_power_loss(int n);
  // Drops everything not yet durable (see the model above) and powers back on.
  void restore_power();
  bool powered_off() const;
  // Removes an armed failure (not a power loss).
  void disarm();
  // Steps since the last arm_*() or clear_log(), and their names.
  int steps() const;
  std::vector<std::string> log() const;
  void clear_log();

  // Direct access that bypasses step counting. put_durable() writes a file and its
  // folder entry as if synced.
  void put_durable(const std::string& path, const std::string& content);
  std::optional<std::string> content(const std::string& path) const;

  Status create_dirs(const std::string& path) override;
  Status write_file(const std::string& path, std::string_view data) override;
  Status sync_file(const std::string& path) override;
  Result<std::string> read_file(const std::string& path) override;
  Result<FileInfo> stat(const std::string& path) override;
  Result<bool> exists(const std::string& path) override;
  Status copy_file(const std::string& from, const std::string& to) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status sync_dir(const std::string& path) override;

 private:
  struct Node {
    std::string data;     // what reads see
    std::string durable;  // what survives a power loss
  };
  using Names = std::map<std::string, std::shared_ptr<Node>>;

  // Counts a step; false when it must fail (injected or powered off).
  bool step(const char* op, const std::string& path) LUMO_REQUIRES(mu_);
  void add_dirs(const std::string& path) LUMO_REQUIRES(mu_);
  bool has_parent_dir(const std::string& path) const LUMO_REQUIRES(mu_);
  void write_locked(const std::string& path, std::string_view data, bool durable) LUMO_REQUIRES(mu_);

  mutable Mutex mu_;
  std::set<std::string> dirs_ LUMO_GUARDED_BY(mu_);
  Names names_ LUMO_GUARDED_BY(mu_);          // the current view
  Names durable_names_ LUMO_GUARDED_BY(mu_);  // what a power loss leaves
  int step_ LUMO_GUARDED_BY(mu_) = 0;
  int fail_at_ LUMO_GUARDED_BY(mu_) = 0;
  int power_off_at_ LUMO_GUARDED_BY(mu_) = 0;
  bool off_ LUMO_GUARDED_BY(mu_) = false;
  std::vector<std::string> log_ LUMO_GUARDED_BY(mu_);
};

}  // namespace lumo
