#pragma once
// The five backup commands over the archive store: export, preview and import of a
// user backup, and the two calls the pages use to finish a restore (pending, ack).
//
// A restore happens in two phases: import checks the file, writes a pre-restore
// backup of the local state to "restore-backups" and commits the new archive with a
// pending restore (`pendingUi`); every page start then applies the pending ui to its
// own storage and acknowledges it. Until then the store refuses changes.
//
// Locking: export, import and ack hold the store lock from their load through their
// save (export saves nothing); preview and pending read a snapshot. Every method may
// be called from any thread and answers exactly once; none throws.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/companionship/store.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"
#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo::backup {

inline constexpr std::string_view kRestoreFolder = "restore-backups";
inline constexpr std::string_view kDigestChangedText = "文件已变化，请重新预览";
inline constexpr std::string_view kRevisionChangedText = "本地数据已变化，请重新选择文件并确认";
inline constexpr std::string_view kSessionActiveText = "请先结束当前陪伴（包括暂停的陪伴），再恢复备份";
using companionship::kRevisionOverflowText;
inline constexpr std::string_view kRestoreChangedText = "恢复任务已变化";

class BackupService {
 public:
  // All three must outlive the service. `fs` writes the pre-restore backups; it
  // should be the file system under `store`.
  BackupService(companionship::Store& store, FileSystem& fs, Clock& clock);

  // The full backup of the local state with the pages' `ui`, as file text.
  Result<std::string> export_bundle(const Json& ui);
  // What the file holds and how it meets the local state (see preview keys below):
  // digest, revision, legacy, exportedAt, historyCount, totalAffinity, profileId,
  // hasSession, currentHasSession, sections.
  Result<Json> preview(std::string_view content);
  // Commits the backup as the new archive with a pending restore; answers the full
  // path of the pre-restore backup file. Any failure leaves the archive as it was.
  Result<std::string> import(std::string_view content, std::string_view expected_digest,
                             std::uint64_t expected_revision, const Json& current_ui);
  // The pending restore {id, data}, or null.
  Result<Json> pending();
  // Clears the pending restore with this id (a no-op without one).
  Status ack(std::string_view id);

 private:
  companionship::Store& store_;
  FileSystem& fs_;
  Clock& clock_;
};

}  // namespace lumo::backup
