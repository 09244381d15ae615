#pragma once
// The user backup file: a Bundle carrying the pages' settings (`ui`) together with
// the whole companionship archive, and the older settings-only (legacy) backups
// still accepted on reading.
//
// Pure functions over values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo::backup {

inline constexpr std::string_view kFormat = "lumo-user-backup";
inline constexpr std::uint32_t kBackupVersion = 1;
// Largest backup file read or written, in bytes (32 MiB).
inline constexpr std::size_t kMaxBackupBytes = 33554432;

inline constexpr std::string_view kTooLargeText = "备份超过 32 MB 限制";
inline constexpr std::string_view kNotJsonText = "文件不是有效 JSON";
inline constexpr std::string_view kUnsupportedVersionText = "不支持此备份版本，请使用对应版本的 Lumo";
inline constexpr std::string_view kMissingSectionsText = "完整备份缺少设置数据";
inline constexpr std::string_view kExportTooLargeText = "数据超过当前备份大小限制，请保留原始存档并联系开发者";

struct Bundle {
  std::string format{kFormat};
  std::uint32_t backupVersion = kBackupVersion;
  std::string appVersion;
  std::uint64_t exportedAt = 0;
  Json ui = Json::object();
  companionship::Archive companionship;
};

// A backup file after reading: a full backup (`bundle` set) or a legacy one (only `ui`).
struct BackupFile {
  Json ui;
  std::optional<Bundle> bundle;
  bool legacy() const { return !bundle; }
};

// Reads a backup file's text: the size limit, JSON syntax, full or legacy form, the
// Bundle's fields (the reader's own text names a missing or mistyped field), the ui
// validator (a full backup must carry all three sections) and, for a full backup,
// the archive validator. The first failure is the answer.
Result<BackupFile> read_backup(std::string_view content);

// The Bundle's file text: keys in declared order, two-space indentation. Fails only
// when the ui holds text that is not UTF-8.
Result<std::string> write_bundle(const Bundle& bundle);

// The copy of `archive` that goes into an export made at `now`: a current session is
// paused at the export instant (a running one accrues up to the earlier of now and
// the instant its target is reached) with recoveryKind "backup", and cleanExit is
// true. The caller's archive is not changed.
companionship::Archive backup_snapshot(companionship::Archive archive, std::uint64_t now);

}  // namespace lumo::backup
