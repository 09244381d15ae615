#pragma once
// The two checks a backup must pass before it is written or accepted.
//
// validate_ui: the pages' settings section {prefs, reminders, favorites} has the
// shape the pages can load (each key optional here; a full backup read from a file
// requires all three, see bundle.h).
// validate_archive: the companionship archive is internally consistent, so that an
// imported archive can never break the session commands, the settlement or the
// statistics.
//
// Both are pure: they change nothing and answer success or the first failure as the
// user-facing text. Any thread.

#include <cstdint>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo::backup {

// The largest instant a page's date value can hold.
inline constexpr std::uint64_t kMaxPageInstant = 8640000000000000ULL;
// The last millisecond of the year 9999 UTC.
inline constexpr std::uint64_t kMaxArchiveInstant = 253402300799999ULL;
inline constexpr std::size_t kMaxListItems = 100000;

// The archive validator's first check: schemaVersion 1, a profileId, no pending restore.
inline constexpr std::string_view kUnsupportedArchiveText = "不支持的存档版本、空档案 ID 或未完成的恢复";

Status validate_ui(const Json& ui);
Status validate_archive(const companionship::Archive& archive);

}  // namespace lumo::backup
