#pragma once
// The archive store: keeps the Archive on disk so that no finished session, point
// or pause is lost to a crash, a power loss mid-write or a damaged file.
//
// The disk is the truth: every operation reads the main copy from disk and every
// change is committed before it answers, all under the one store lock. The store only
// remembers the text it last read or wrote and the archive parsed from it, so a main
// copy still holding exactly that text is not parsed again. Files in the archive
// folder: "state.json" (main copy), "state.backup.json" (the previous good main copy),
// "state.tmp.json" and "state.backup.tmp.json" (being written).
//
// Locking: core/main builds the one Store of the process and hands it to the modules
// that need it; it has one mutex, the store lock. A Lock is held from a change's load
// through its commit; reads hold it only while loading (read_snapshot). A holder that
// fails by an exception leaves the lock poisoned: from then on lock() fails with
// kPoisonedLockText. Store methods may be called from any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/platform/file_system.h"
#include "core/util/mutex.h"
#include "core/util/result.h"

namespace lumo::companionship {

namespace testing {
struct StoreWriter;
}

inline constexpr std::string_view kArchiveFolderName = "companionship-production";
inline constexpr std::string_view kMainFile = "state.json";
inline constexpr std::string_view kBackupFile = "state.backup.json";
inline constexpr std::string_view kTempFile = "state.tmp.json";
inline constexpr std::string_view kBackupTempFile = "state.backup.tmp.json";

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";
inline constexpr std::string_view kPendingRestoreText = "备份恢复尚未完成，请重新加载窗口以继续恢复";
inline constexpr std::string_view kUpdatedEvent = "companionship-updated";
inline constexpr std::string_view kRevisionOverflowText = "数据版本溢出";

// Receives the store's broadcasts (name, payload). Called on the saving thread.
using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// <roaming data folder>/companionship-production.
Result<std::string> default_archive_folder();

// Fails with kPendingRestoreText when the archive awaits a restore acknowledgement.
Status refuse_pending_restore(const Archive& archive);

class Store {
 public:
  // `fs` must outlive the store. `folder` is the archive folder, or the error that
  // kept it from being found (every load and save then fails with that text).
  Store(FileSystem& fs, Result<std::string> folder, EventSink events = {});
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Proof of holding the store lock. Movable, not copyable; releases on destruction.
  class Lock {
   public:
    Lock(Lock&&) noexcept = default;
    Lock& operator=(Lock&&) noexcept = default;
    ~Lock();

   private:
    friend class Store;
    Lock(Store* store, std::unique_lock<Mutex> held);
    Store* store_;
    std::unique_lock<Mutex> held_;
    int exceptions_at_entry_;
  };

  // Waits for the store lock; fails with kPoisonedLockText when it is poisoned.
  Result<Lock> lock();
  bool poisoned() const;

  // The archive: a fresh one when neither copy exists (nothing is written), else the
  // main copy, else the backup copy, else the damage message quoting both errors.
  Result<Archive> load(Lock& lock);
  // Commits a change: raises `archive.revision` by exactly one and writes it as the
  // new main copy (see write()). Every change to the archive goes through here, so
  // no two saved archives share a revision. Fails with kRevisionOverflowText at the
  // largest revision; on any failure `archive.revision` is left as it was.
  Status commit(Lock& lock, Archive& archive);
  // lock + load + unlock.
  Result<Archive> read_snapshot();

  // Runs fn(Lock&) under the lock. An exception escaping fn poisons the lock and is
  // answered as an error text. fn must return a Result<T> or Status.
  template <class F>
  auto with_lock(F&& fn) -> decltype(fn(std::declval<Lock&>())) {
    auto held = lock();
    if (!held) return std::move(held).take_error();
    try {
      return fn(*held);
    } catch (const std::exception& e) {
      poison();
      return Err{std::string("[companionship] task failed: ") + e.what()};
    } catch (...) {
      poison();
      return Err{"[companionship] task failed"};
    }
  }

  // "<folder>/<name>", or the folder error.
  Result<std::string> path_of(std::string_view name) const;

 private:
  friend struct testing::StoreWriter;

  // Writes `archive` as the new main copy (temporary write + sync, backup rotation
  // from a main copy that parses, rename, folder sync), then broadcasts
  // "companionship-updated". On failure the files on disk still hold a loadable
  // archive equal to the one before the call, except when only the final folder
  // flush fails: the new main copy is then in place but not known to be durable.
  Status write(Lock& lock, const Archive& archive);
  void poison();
  // Tells the thread-safety analysis what `lock` proves: the store lock is held.
  void held(const Lock& lock) const LUMO_ASSERT_CAPABILITY(mu_);

  FileSystem& fs_;
  Result<std::string> folder_;
  EventSink events_;
  Mutex mu_;  // the store lock
  // Scratch space for the file text of a save, kept so that large archives do not
  // pay for fresh memory on every save. Holds no state between saves.
  std::string write_buffer_ LUMO_GUARDED_BY(mu_);
  // The text last read from or written to the main copy, and the archive it holds.
  // A main copy with exactly this text needs no parsing.
  std::string known_text_ LUMO_GUARDED_BY(mu_);
  std::optional<Archive> known_archive_ LUMO_GUARDED_BY(mu_);
  mutable Mutex poison_mu_;
  bool poisoned_ LUMO_GUARDED_BY(poison_mu_) = false;
};

}  // namespace lumo::companionship
