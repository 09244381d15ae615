/*
 * Turns backup text into checked values and back into text, and prepares the archive copy that an
 * export carries. Reading goes from cheap checks to costly ones: size, nesting depth and JSON
 * syntax, then the form of the file, its fields and the two validators. The first failure is
 * returned at once. A full backup passes the version check before its fields are read, and the
 * field reader relies on that order.
 */
#include "core/companionship/backup/bundle.h"

#include <algorithm>

#include "core/companionship/archive_json.h"
#include "core/companionship/sessions.h"
#include "core/companionship/backup/validate.h"

namespace lumo::backup {
namespace {

using companionship::Archive;

// Deeper files are refused before parsing. The ui of a restore ends up two levels
// further down inside the archive (pendingUi.data), whose reader refuses anything
// deeper than 256 levels: a deeper backup would leave an archive nobody can load.
constexpr int kMaxDepth = 200;

// Counts open brackets outside strings without parsing: the 200th nested one passes, the 201st
// fails. Stray or mismatched brackets are not reported here; the parser refuses them afterwards.
bool depth_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string
      // early.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Err missing(const char* key) { return Err{std::string("missing field `") + key + "` in backup"}; }
Err wrong_type(const char* key, const char* expected) {
  return Err{std::string("invalid type for `") + key + "` in backup: expected " + expected};
}

bool is_supported_version(const Json& value) {
  auto format = value.find("format");
  auto version = value.find("backupVersion");
  // The version is compared as 64 bits, so 4294967297 does not wrap to 1. The type tests come
  // first because get_ref throws on a mismatch; 1.0 and -1 are refused.
  return format != value.end() && format->is_string() && format->get_ref<const std::string&>() == kFormat &&
         version != value.end() && version->is_number_unsigned() && version->get<std::uint64_t>() == kBackupVersion;
}

Result<Bundle> bundle_from_json(const Json& j) {
  Bundle b;
  // format and backupVersion were checked by the caller.
  b.format = j["format"].get<std::string>();
  b.backupVersion = kBackupVersion;
  auto app = j.find("appVersion");
  if (app == j.end()) return missing("appVersion");
  if (!app->is_string()) return wrong_type("appVersion", "a string");
  b.appVersion = app->get<std::string>();
  auto exported = j.find("exportedAt");
  if (exported == j.end()) return missing("exportedAt");
  if (!exported->is_number_unsigned()) return wrong_type("exportedAt", "u64");
  b.exportedAt = exported->get<std::uint64_t>();
  auto ui = j.find("ui");
  if (ui == j.end()) return missing("ui");
  // Taken over unchecked; read_backup runs validate_ui on it afterwards.
  b.ui = *ui;
  auto archive = j.find("companionship");
  if (archive == j.end()) return missing("companionship");
  auto read = companionship::archive_from_json(*archive);
  if (!read) return std::move(read).take_error();
  b.companionship = std::move(*read);
  return b;
}

}  // namespace

Result<BackupFile> read_backup(std::string_view content) {
  if (content.size() > kMaxBackupBytes) return Err{std::string(kTooLargeText)};
  if (!depth_within_limit(content)) return Err{std::string(kNotJsonText)};
  Json value = Json::parse(content, nullptr, false);
  if (value.is_discarded()) return Err{std::string(kNotJsonText)};

  BackupFile file;
  // Either key alone marks a full backup, so a file that lost one of them gets the version error
  // instead of being read as legacy.
  if (value.is_object() && (value.contains("format") || value.contains("backupVersion"))) {
    if (!is_supported_version(value)) return Err{std::string(kUnsupportedVersionText)};
    auto bundle = bundle_from_json(value);
    if (!bundle) return std::move(bundle).take_error();
    if (auto s = validate_ui(bundle->ui); !s) return std::move(s).take_error();
    for (const char* key : {"prefs", "reminders", "favorites"}) {
      if (!bundle->ui.contains(key)) return Err{std::string(kMissingSectionsText)};
    }
    if (auto s = validate_archive(bundle->companionship); !s) return std::move(s).take_error();
    // The ui is copied before the bundle is moved from, so callers find it in file.ui for both
    // forms.
    file.ui = bundle->ui;
    file.bundle = std::move(*bundle);
    return file;
  }
  if (auto s = validate_ui(value); !s) return std::move(s).take_error();
  file.ui = std::move(value);
  return file;
}

Result<std::string> write_bundle(const Bundle& b) {
  Json j = Json::object();
  j["format"] = b.format;
  j["backupVersion"] = b.backupVersion;
  j["appVersion"] = b.appVersion;
  j["exportedAt"] = b.exportedAt;
  j["ui"] = b.ui;
  j["companionship"] = companionship::to_json(b.companionship);
  try {
    return j.dump(2);
  } catch (const Json::exception& e) {
    return Err{e.what()};
  }
}

Archive backup_snapshot(Archive a, std::uint64_t now) {
  if (a.current) {
    auto& s = *a.current;
    std::uint64_t at = now;
    if (s.paused) {
      // Only an ordinary pause adds its waiting time; one with a recoveryKind adds nothing. Paused
      // at 1000 with now 6000 adds 5000 ms. The comparison with now keeps the unsigned subtraction
      // from wrapping, and an overflowing sum stays at the maximum.
      if (!s.recoveryKind && s.pausedAt && *s.pausedAt <= now) {
        std::uint64_t sum = 0;
        s.pausedMs = __builtin_add_overflow(s.pausedMs, now - *s.pausedAt, &sum) ? UINT64_MAX : sum;
      }
    } else {
      std::uint64_t target_ms = s.targetSeconds * 1000;
      // With a target of 1500 s and activeMs 1440000, 60000 ms are left, so accrual stops at
      // checkpointAt + 60000 even if now is later.
      std::uint64_t left = target_ms > s.activeMs ? target_ms - s.activeMs : 0;
      std::uint64_t reached = 0;
      if (__builtin_add_overflow(s.checkpointAt, left, &reached)) reached = UINT64_MAX;
      at = std::min(now, reached);
      companionship::accrue(s, at);
    }
    at = std::max(at, s.checkpointAt);  // a clock behind the session pauses it where it stands
    s.checkpointAt = at;
    // Moving pausedAt along with the checkpoint keeps the pause time added above from being
    // counted a second time.
    s.pausedAt = at;
    s.paused = true;
    s.recoveryKind = "backup";
  }
  a.cleanExit = true;
  return a;
}

}  // namespace lumo::backup
