#include "core/companionship/store.h"

#include <cassert>
#include <limits>

#include <cstdio>
#include <exception>

#include "core/module/app_config.h"
#include "core/companionship/archive_json.h"
#include "core/platform/folders.h"

namespace lumo::companionship {

Result<std::string> default_archive_folder() {
  auto roaming = roaming_data_dir(config::kAppId);
  if (!roaming) return roaming;
  return *roaming + "/" + std::string(kArchiveFolderName);
}

Status refuse_pending_restore(const Archive& archive) {
  if (archive.pendingUi) return Err{std::string(kPendingRestoreText)};
  return Ok();
}

Store::Store(FileSystem& fs, Result<std::string> folder, EventSink events)
    : fs_(fs), folder_(std::move(folder)), events_(std::move(events)) {}

Store::Lock::Lock(Store* store, std::unique_lock<Mutex> held)
    : store_(store), held_(std::move(held)), exceptions_at_entry_(std::uncaught_exceptions()) {}

Store::Lock::~Lock() {
  // Unwinding through a hold means the holder failed half-way: nobody may trust
  // what it left behind in this process.
  if (held_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) store_->poison();
}

Result<Store::Lock> Store::lock() {
  std::unique_lock held(mu_);
  if (poisoned()) return Err{std::string(kPoisonedLockText)};
  return Lock(this, std::move(held));
}

bool Store::poisoned() const {
  MutexLock g(poison_mu_);
  return poisoned_;
}

void Store::poison() {
  MutexLock g(poison_mu_);
  poisoned_ = true;
}

void Store::held(const Lock& lock) const {
  assert(lock.store_ == this && lock.held_.owns_lock());
  (void)lock;
}

Result<std::string> Store::path_of(std::string_view name) const {
  if (!folder_) return Err{folder_.error()};
  return *folder_ + "/" + std::string(name);
}

Result<Archive> Store::load(Lock& lock) {
  held(lock);
  auto main = path_of(kMainFile);
  if (!main) return std::move(main).take_error();
  const std::string backup = *path_of(kBackupFile);

  // Only a file the system reports as absent counts as missing: a disk that fails
  // to answer must never make a fresh archive replace the real one.
  auto main_exists = fs_.exists(*main);
  if (!main_exists) return std::move(main_exists).take_error();
  if (!*main_exists) {
    auto backup_exists = fs_.exists(backup);
    if (!backup_exists) return std::move(backup_exists).take_error();
    if (!*backup_exists) return fresh_archive();
  }

  std::string main_error;
  if (*main_exists) {
    auto bytes = fs_.read_file(*main);
    // A main copy that exists but cannot be read right now is not damaged: serving
    // the older backup would let the next save drop the latest committed change.
    if (!bytes) return std::move(bytes).take_error();
    if (known_archive_ && *bytes == known_text_) return *known_archive_;
    auto parsed = parse_archive(*bytes);
    if (parsed) {
      known_text_ = std::move(*bytes);
      known_archive_ = *parsed;
      return parsed;
    }
    main_error = parsed.error();
  } else {
    main_error = "No such file or directory (os error 2)";
  }

  auto backup_bytes = fs_.read_file(backup);
  Result<Archive> from_backup = backup_bytes ? parse_archive(*backup_bytes) : Result<Archive>(Err{backup_bytes.error()});
  if (from_backup) {
    std::fprintf(stderr, "[companionship] main copy unusable (%s); using the backup copy\n", main_error.c_str());
    return from_backup;
  }
  return Err{"陪伴存档损坏；正式文件：" + main_error + "；备份文件：" + from_backup.error() + "。已禁止覆盖。",
             ErrorKind::kDamaged};
}

Status Store::commit(Lock& lock, Archive& archive) {
  if (archive.revision == std::numeric_limits<std::uint64_t>::max()) return Err{std::string(kRevisionOverflowText)};
  ++archive.revision;
  Status written = write(lock, archive);
  if (!written) --archive.revision;
  return written;
}

Status Store::write(Lock& lock, const Archive& archive) {
  held(lock);
  if (!folder_) return Err{folder_.error()};
  const std::string& folder = *folder_;
  const std::string main = *path_of(kMainFile);
  const std::string tmp = *path_of(kTempFile);

  if (auto s = fs_.create_dirs(folder); !s) return s;

  std::string& buffer = write_buffer_;
  serialize_archive_to(archive, buffer);

  if (auto s = fs_.write_file(tmp, buffer); !s) return s;
  if (auto s = fs_.sync_file(tmp); !s) return s;

  // Rotate the backup only from a main copy that parses, so a damaged main copy
  // never replaces a good backup.
  auto main_exists = fs_.exists(main);
  if (!main_exists) return std::move(main_exists).take_error();
  if (*main_exists) {
    auto bytes = fs_.read_file(main);
    if (!bytes) return std::move(bytes).take_error();
    const bool main_parses = (known_archive_ && *bytes == known_text_) || parse_archive(*bytes).ok();
    if (main_parses) {
      const std::string backup_tmp = *path_of(kBackupTempFile);
      if (auto s = fs_.copy_file(main, backup_tmp); !s) return s;
      if (auto s = fs_.rename(backup_tmp, *path_of(kBackupFile)); !s) return s;
      if (auto s = fs_.sync_dir(folder); !s) return s;
    }
  }

  if (auto s = fs_.rename(tmp, main); !s) return s;
  known_text_.swap(buffer);  // the old text becomes the next save's scratch space
  known_archive_ = archive;
  // The rename is visible now; a failed folder flush only means it is not known to
  // be durable, and the caller hears about it.
  if (auto s = fs_.sync_dir(folder); !s) return s;

  if (events_) events_(kUpdatedEvent, nullptr);
  return Ok();
}

Result<Archive> Store::read_snapshot() {
  auto held = lock();
  if (!held) return std::move(held).take_error();
  return load(*held);
}

}  // namespace lumo::companionship
