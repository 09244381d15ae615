/*
 * Joins the local archive and the pages' settings into one backup text, and brings such a text
 * back in. Import reads and checks the content before taking the store lock. Then, under one lock,
 * it compares the local state with what the preview saw, writes a backup of that state, and
 * commits the new archive last. The digest and revision that preview answers are the values import
 * expects back, so a change on either side between the two calls is refused. A committed restore
 * stays in the archive as pendingUi, which pending hands out and ack clears with a second commit.
 */
#include "core/companionship/backup/backup_service.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/module/app_config.h"
#include "core/companionship/archive_json.h"
#include "core/companionship/backup/bundle.h"
#include "core/companionship/backup/validate.h"
#include "core/platform/sha256.h"
#include "core/platform/uuid.h"

namespace lumo::backup {
namespace {

using companionship::Archive;
using companionship::Store;

// The Bundle text of `archive` with `ui` as an export made at `now` would write it.
Result<std::string> export_text(const Archive& archive, const Json& ui, std::uint64_t now) {
  if (auto s = validate_ui(ui); !s) return std::move(s).take_error();
  Bundle bundle;
  bundle.appVersion = std::string(config::kVersion);
  bundle.exportedAt = now;
  bundle.ui = ui;
  bundle.companionship = backup_snapshot(archive, now);
  // The snapshot is checked, and not the live archive, since the snapshot is what gets written.
  if (auto s = validate_archive(bundle.companionship); !s) return std::move(s).take_error();
  auto text = write_bundle(bundle);
  // The limit applies to the finished text, so indentation and escapes count. A write error skips
  // this line and is returned as it is.
  if (text && text->size() > kMaxBackupBytes) return Err{std::string(kExportTooLargeText)};
  return text;
}

// A ui that is not an object gives an empty list, not an error.
Json sections_of(const Json& ui) {
  Json out = Json::array();
  if (ui.is_object()) {
    // Keys of an ordered object come in file order; the preview lists them sorted.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ui.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (auto& k : keys) out.push_back(std::move(k));
  }
  return out;
}

}  // namespace

BackupService::BackupService(Store& store, FileSystem& fs, Clock& clock) : store_(store), fs_(fs), clock_(clock) {}

Result<std::string> BackupService::export_bundle(const Json& ui) {
  return store_.with_lock([&](Store::Lock& lock) -> Result<std::string> {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (auto s = companionship::refuse_pending_restore(*archive); !s) return std::move(s).take_error();
    return export_text(*archive, ui, clock_.now_ms());
  });
}

Result<Json> BackupService::preview(std::string_view content) {
  auto file = read_backup(content);
  if (!file) return std::move(file).take_error();
  // No lock is kept, so the revision answered below may be outdated by the time of import, which
  // compares it again under the lock.
  auto local = store_.read_snapshot();
  if (!local) return std::move(local).take_error();
  if (auto s = companionship::refuse_pending_restore(*local); !s) return std::move(s).take_error();

  // A null b marks a legacy file, which holds settings alone; the ledger keys below then answer
  // null and hasSession is false.
  const Bundle* b = file->bundle ? &*file->bundle : nullptr;
  Json out = Json::object();
  out["digest"] = sha256_hex(content);
  out["revision"] = local->revision;
  out["legacy"] = b == nullptr;
  out["exportedAt"] = b ? Json(b->exportedAt) : Json(nullptr);
  out["historyCount"] = b ? Json(b->companionship.history.size()) : Json(nullptr);
  out["totalAffinity"] = b ? Json(b->companionship.growth.totalAffinity) : Json(nullptr);
  out["profileId"] = b ? Json(b->companionship.profileId) : Json(nullptr);
  out["hasSession"] = b != nullptr && b->companionship.current.has_value();
  out["currentHasSession"] = local->current.has_value();
  out["sections"] = sections_of(file->ui);
  return out;
}

Result<std::string> BackupService::import(std::string_view content, std::string_view expected_digest,
                                          std::uint64_t expected_revision, const Json& current_ui) {
  // Hashing comes before parsing, so content other than what was previewed gets this text even
  // when it would not read as a backup.
  if (sha256_hex(content) != expected_digest) return Err{std::string(kDigestChangedText)};
  auto file = read_backup(content);
  if (!file) return std::move(file).take_error();

  return store_.with_lock([&](Store::Lock& lock) -> Result<std::string> {
    auto local = store_.load(lock);
    if (!local) return std::move(local).take_error();
    if (auto s = companionship::refuse_pending_restore(*local); !s) return std::move(s).take_error();
    if (local->revision != expected_revision) return Err{std::string(kRevisionChangedText)};
    if (local->current) return Err{std::string(kSessionActiveText)};

    const std::uint64_t now = clock_.now_ms();
    // A legacy file has no ledger, so the local one is copied, not moved: `local` is still needed
    // for the revision and the pre-restore backup.
    Archive next = file->bundle ? std::move(file->bundle->companionship) : *local;
    // This can only be a bundle's session, as a local one was refused above. Its pause starts at
    // its last checkpoint, not at the time of the restore.
    if (next.current) {
      next.current->paused = true;
      next.current->pausedAt = next.current->checkpointAt;
      next.current->recoveryKind = "backup";
    }
    next.cleanExit = true;
    // At UINT64_MAX the raise by one would wrap to 0. Stopping here comes before any pre-restore
    // file is written.
    if (local->revision == UINT64_MAX) return Err{std::string(kRevisionOverflowText)};
    next.revision = local->revision;  // the commit below raises it by one
    next.pendingUi = companionship::PendingUi{std::to_string(now) + "-" + new_uuid_v4(), file->ui};

    // The pre-restore backup: written in full under a temporary name first, so the
    // folder never holds a half-written backup a user might later restore from.
    auto text = export_text(*local, current_ui, now);
    if (!text) return std::move(text).take_error();
    auto folder = store_.path_of(kRestoreFolder);
    if (!folder) return std::move(folder).take_error();
    std::string path = *folder + "/before-restore-" + std::to_string(now) + "-" + new_uuid_v4() + ".json";
    std::string temp = path + ".tmp";
    if (auto s = fs_.create_dirs(*folder); !s) return std::move(s).take_error();
    if (auto s = fs_.write_file(temp, *text); !s) return std::move(s).take_error();
    // The contents are synced before the rename and the folder after it, so the final name stands
    // for whole contents and is on disk before the archive is replaced.
    if (auto s = fs_.sync_file(temp); !s) return std::move(s).take_error();
    if (auto s = fs_.rename(temp, path); !s) return std::move(s).take_error();
    if (auto s = fs_.sync_dir(*folder); !s) return std::move(s).take_error();

    if (auto s = store_.commit(lock, next); !s) return std::move(s).take_error();
    return path;
  });
}

Result<Json> BackupService::pending() {
  auto archive = store_.read_snapshot();
  if (!archive) return std::move(archive).take_error();
  if (!archive->pendingUi) return Json(nullptr);
  return Json{{"id", archive->pendingUi->id}, {"data", archive->pendingUi->data}};
}

Status BackupService::ack(std::string_view id) {
  return store_.with_lock([&](Store::Lock& lock) -> Status {
    auto archive = store_.load(lock);
    if (!archive) return std::move(archive).take_error();
    if (!archive->pendingUi) return Ok();
    // A page that applied an earlier restore must not clear a newer one it has not seen.
    if (archive->pendingUi->id != id) return Err{std::string(kRestoreChangedText)};
    archive->pendingUi.reset();
    return store_.commit(lock, *archive);
  });
}

}  // namespace lumo::backup
