// The backup commands as the pages call them: through the shell's page-message path
// and dispatcher, over a real archive folder, with the ledger's own session commands
// making the history that gets backed up.
#include "core/companionship/backup/backup_service.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "core/app/shell.h"
#include "core/companionship/archive_json.h"
#include "core/companionship/backup/bundle.h"
#include "core/companionship/backup/register.h"
#include "core/companionship/register.h"
#include "core/companionship/test_support.h"
#include "core/host/fake/fake_host.h"
#include "core/platform/sha256.h"

namespace lumo::backup {
namespace {

using companionship::Archive;
using companionship::Store;
using companionship::testing::read_text;
using companionship::testing::TempDir;
using companionship::testing::write_text;

// Both are in milliseconds, as the clock counts. The reminder in kUi is at kT0 + 600 * kSec, ten
// minutes after the start.
constexpr std::uint64_t kT0 = 1'780'000'000'000;
constexpr std::uint64_t kSec = 1000;
constexpr const char* kPending = "备份恢复尚未完成，请重新加载窗口以继续恢复";

// One user's machine: an archive folder, the shell with the ledger and backup commands.
struct Profile {
  // Both modules share one store and one clock, so session commands and backup commands see the
  // same archive and the same time.
  Profile() {
    EXPECT_TRUE(shell.add_module(companionship_module(Emitter(host), store, clock)));
    EXPECT_TRUE(shell.add_module(backup_module(store, clock)));
    host.monitors_ = {Monitor{"M", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    EXPECT_TRUE(host.run(Shell::declared_windows(), shell.callbacks()).ok());
  }
  // Arguments travel as text from the page, as they would over the transport.
  Result<Json> invoke(const std::string& cmd, const Json& built = Json::object()) {
    // The test's int 0 for expectedRevision, for example, reaches the command as a number parsed
    // from text and not as the C++ value it was built from.
    Json args = Json::parse(built.dump());
    std::optional<Result<Json>> out;
    host.callbacks.on_page_message("main", Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", args}},
                                   [&](Result<Json> r) { out.emplace(std::move(r)); });
    // The answer may come after on_page_message returns, so the host must settle before `out` is
    // looked at. A command that does not answer by then gives an error of its own instead of a
    // crash on an empty optional.
    host.settle();
    return out ? std::move(*out) : Result<Json>(Err{"no answer"});
  }
  // A failed command is recorded as a test failure, and a null Json goes back so that the test can
  // run on.
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    auto r = invoke(cmd, args);
    EXPECT_TRUE(r) << cmd << ": " << r.error();
    return r ? *r : Json();
  }
  // Gives the error text to compare. If the command succeeds, the empty text makes that comparison
  // fail as well.
  std::string error(const std::string& cmd, const Json& args = Json::object()) {
    auto r = invoke(cmd, args);
    EXPECT_FALSE(r) << cmd << " succeeded: " << r->dump();
    return r ? "" : r.error();
  }
  // The parsed state, for checks on single fields; main_file gives the raw bytes, for checks that
  // nothing was rewritten.
  Archive disk() {
    auto a = store->read_snapshot();
    EXPECT_TRUE(a) << a.error();
    return a ? *a : Archive{};
  }
  std::optional<std::string> main_file() { return read_text(folder + "/state.json"); }
  // Counts the update events since the last call and then clears the host's events, so a count
  // covers just the steps between two calls. A call whose result is dropped serves as a reset.
  int saves() {
    int n = 0;
    for (const auto& e : host.events()) n += e.name == "companionship-updated";
    host.clear_events();
    return n;
  }
  // A finished, settled 10-minute work session.
  void finished_session() {
    // The clock moves by exactly the 600 s target, 600,000 ms, before the session is finalized.
    // The saves made here also raise the revision, which makes an older preview stale.
    auto s = ok("companion_start", {{"activityId", "work"}, {"targetSeconds", 600}});
    clock.advance(600 * kSec);
    ok("companion_finalize", {{"sessionId", s["sessionId"]}, {"reason", "completed"}});
  }
  // A fresh preview supplies the digest and revision, so an import with these arguments passes
  // both comparisons until the content or the archive changes. To test a stale import, call this
  // before making the change.
  Json preview_import_args(const std::string& content, const Json& current_ui = kUi()) {
    auto p = ok("backup_preview", {{"content", content}});
    return {{"content", content}, {"expectedDigest", p["digest"]}, {"expectedRevision", p["revision"]},
            {"currentUi", current_ui}};
  }
  // The sections stand in the order prefs, reminders, favorites, which differs from the sorted
  // order that preview must answer.
  static Json kUi() {
    return Json::parse(R"({"prefs":{"alwaysOnTop":true,"clickThrough":false,"autostart":true},
      "reminders":[{"id":"r1","text":"喝水","at":1780000600000,"status":"pending"}],
      "favorites":[{"name":"终端","path":"/usr/share/applications/term.desktop"}]})");
  }

  // Declaration order matters: folder needs dir, shell needs host, and store needs folder. The
  // store's callback uses host, which is declared earlier and so is destroyed later than the store
  // member.
  TempDir dir;
  std::string folder = dir.path() + "/companionship-production";
  FakeHost host;
  Shell shell{host};
  FakeClock clock{kT0};
  std::shared_ptr<Store> store =
      std::make_shared<Store>(os_file_system(), folder, [this](std::string_view e, const Json& p) { host.emit(e, p); });
};

// Profile a exports with a session running and profile b restores the text. The checks then follow
// b's archive through the import, the refusals while the restore is pending, and the ack.
TEST(BackupRoundTrip, ExportWhileRunningThenRestoreOnAnEmptyProfile) {
  Profile a;
  a.ok("companion_restore");
  a.finished_session();
  auto running = a.ok("companion_start", {{"activityId", "movie"}, {"targetSeconds", 1500}});
  a.clock.advance(880 * kSec);
  // The checkpoint comes at 880 s and the export 20 s later, so the 900 s found in the file show
  // that the snapshot counts up to the export instant and not just to the last checkpoint.
  a.ok("companion_checkpoint", {{"sessionId", running["sessionId"]}});
  a.clock.advance(20 * kSec);  // 900 s counted: 10 minutes before the target
  const std::uint64_t exported_at = a.clock.now_ms();
  // The file bytes are kept and the event count is reset right before the export, to show
  // afterwards that it saved nothing.
  const auto before = a.main_file();
  a.saves();

  Json text = a.ok("backup_export", {{"ui", Profile::kUi()}});
  ASSERT_TRUE(text.is_string());
  const std::string content = text.get<std::string>();
  // Pins the opening bytes, and with them the two-space indent and the place of the format and
  // version at the top.
  EXPECT_EQ(content.rfind("{\n  \"format\": \"lumo-user-backup\",\n  \"backupVersion\": 1,", 0), 0u) << content.substr(0, 80);
  Json file = Json::parse(content);
  std::vector<std::string> keys;
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "backupVersion", "appVersion", "exportedAt", "ui", "companionship"}));
  EXPECT_EQ(file["appVersion"], "0.1.0");
  EXPECT_EQ(file["exportedAt"], exported_at);
  EXPECT_EQ(file["ui"], Profile::kUi());

  // The file's session is paused at the export instant; the local one runs on, untouched.
  auto bundled = companionship::archive_from_json(file["companionship"]);
  ASSERT_TRUE(bundled) << bundled.error();
  ASSERT_TRUE(bundled->current);
  const auto& s = *bundled->current;
  EXPECT_TRUE(s.paused);
  EXPECT_EQ(s.recoveryKind, "backup");
  EXPECT_EQ(s.pausedAt, exported_at);
  EXPECT_EQ(s.checkpointAt, exported_at);
  EXPECT_EQ(s.activeMs, 900 * kSec);
  // One unbroken interval: it starts when the movie session began, 900 s before the export, and
  // ends at the export instant.
  EXPECT_EQ(s.activeIntervals, (std::vector<companionship::ActiveInterval>{{exported_at - 900 * kSec, exported_at}}));
  EXPECT_TRUE(bundled->cleanExit);
  EXPECT_EQ(bundled->history.size(), 1u);
  EXPECT_EQ(bundled->settlements.size(), 1u);
  EXPECT_EQ(a.main_file(), before);
  EXPECT_EQ(a.saves(), 0);
  EXPECT_FALSE(a.disk().current->paused);

  Profile b;
  // Profile b is set one day, 86,400 s, after kT0, so a time taken from its clock cannot pass for
  // the export time.
  b.clock.set(kT0 + 86400 * kSec);
  auto preview = b.ok("backup_preview", {{"content", content}});
  // Profile b has run no command yet, so its revision is 0 and it has no session of its own.
  EXPECT_EQ(preview, Json::parse(R"({"digest":")" + sha256_hex(content) + R"(","revision":0,"legacy":false,
      "exportedAt":)" + std::to_string(exported_at) + R"(,"historyCount":1,"totalAffinity":)" +
                                 std::to_string(bundled->growth.totalAffinity) + R"(,"profileId":")" +
                                 bundled->profileId + R"(","hasSession":true,"currentHasSession":false,
      "sections":["favorites","prefs","reminders"]})"));

  Json current_ui = {{"prefs", Json::object()}, {"reminders", Json::array()}, {"favorites", Json::array()}};
  auto path = b.ok("backup_import", {{"content", content}, {"expectedDigest", preview["digest"]},
                                     {"expectedRevision", 0}, {"currentUi", current_ui}});
  // One event for the whole import: writing the pre-restore file does not count as a save of the
  // archive.
  EXPECT_EQ(b.saves(), 1);

  // The new archive is the bundle's, one revision on, with the restore pending.
  Archive restored = b.disk();
  ASSERT_TRUE(restored.pendingUi);
  // The id starts with b's clock in milliseconds. The fixed 4 and the [89ab] are the version and
  // variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(restored.pendingUi->id,
                               std::regex(std::to_string(b.clock.now_ms()) + "-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << restored.pendingUi->id;
  // The session needs no adjusting here. The export had already paused it at its checkpoint with
  // recoveryKind "backup", so import sets the same values again.
  Archive expected = *bundled;
  expected.revision = 1;
  expected.pendingUi = companionship::PendingUi{restored.pendingUi->id, Profile::kUi()};
  EXPECT_EQ(restored, expected);

  // The pre-restore backup of the empty profile sits beside the archive, whole and valid.
  ASSERT_TRUE(path.is_string());
  const std::string p = path.get<std::string>();
  // The folder is a literal path, so its regex special characters, such as a dot, are escaped
  // before it joins the pattern.
  EXPECT_TRUE(std::regex_match(p, std::regex(std::regex_replace(b.folder, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                                             "/restore-backups/before-restore-" + std::to_string(b.clock.now_ms()) +
                                             "-[0-9a-f-]{36}\\.json")))
      << p;
  auto pre = read_text(p);
  ASSERT_TRUE(pre);
  auto pre_file = read_backup(*pre);
  ASSERT_TRUE(pre_file) << pre_file.error();
  // The pre-restore backup holds the settings passed as currentUi, not those of the file being
  // restored.
  EXPECT_EQ(pre_file->ui, current_ui);
  EXPECT_EQ(pre_file->bundle->exportedAt, b.clock.now_ms());
  EXPECT_TRUE(pre_file->bundle->companionship.history.empty());

  // Until acknowledged, the restore blocks every change and the backup commands.
  EXPECT_EQ(b.ok("backup_pending"), (Json{{"id", restored.pendingUi->id}, {"data", Profile::kUi()}}));
  EXPECT_EQ(b.error("companion_restore"), kPending);
  EXPECT_EQ(b.error("backup_export", {{"ui", current_ui}}), kPending);
  EXPECT_EQ(b.error("backup_preview", {{"content", content}}), kPending);
  // The digest matches and revision 1 is the current one, but the restored archive also holds a
  // session. The answer shows that the pending restore is checked before the open session.
  EXPECT_EQ(b.error("backup_import", {{"content", content}, {"expectedDigest", preview["digest"]},
                                      {"expectedRevision", 1}, {"currentUi", current_ui}}),
            kPending);
  EXPECT_EQ(b.saves(), 0);

  EXPECT_EQ(b.error("backup_ack", {{"id", "1-another"}}), "恢复任务已变化");
  EXPECT_EQ(b.ok("backup_ack", {{"id", restored.pendingUi->id}}), nullptr);
  // One event for the two acks together, so the one with the wrong id saved nothing.
  EXPECT_EQ(b.saves(), 1);
  const auto acked = b.main_file();
  // The import raised the revision from 0 to 1, and the ack raised it to 2.
  EXPECT_EQ(b.disk().revision, 2u);
  EXPECT_FALSE(b.disk().pendingUi);
  EXPECT_EQ(b.ok("backup_ack", {{"id", restored.pendingUi->id}}), nullptr);  // nothing pending: a no-op
  EXPECT_EQ(b.saves(), 0);
  EXPECT_EQ(b.main_file(), acked);
  EXPECT_EQ(b.ok("backup_pending"), nullptr);

  // The restored session is the user's to continue.
  auto back = b.ok("companion_resume", {{"sessionId", s.sessionId}});
  EXPECT_FALSE(back["paused"].get<bool>());
}

TEST(BackupImport, RefusesWhenTheFileOrTheLocalStateMovedSincePreview) {
  Profile source;
  const std::string content = source.ok("backup_export", {{"ui", Profile::kUi()}}).get<std::string>();

  Profile p;
  p.ok("companion_restore");
  auto args = p.preview_import_args(content);

  Json changed = args;
  std::string edited = content;
  // Turns the version text 0.1.0 into 9.1.0. The file is still valid JSON, so it is the digest
  // comparison that stops it.
  edited[edited.find("0.1.0")] = '9';
  changed["content"] = edited;
  EXPECT_EQ(p.error("backup_import", changed), "文件已变化，请重新预览");

  // A session started and finished between preview and import.
  p.finished_session();
  // The content is the previewed one again, so the digest passes; args still holds the revision
  // from before the session.
  EXPECT_EQ(p.error("backup_import", args), "本地数据已变化，请重新选择文件并确认");

  // A session still open, paused ones included, blocks the restore.
  auto s = p.ok("companion_start", {{"activityId", "game"}, {"targetSeconds", 300}});
  p.ok("companion_pause", {{"sessionId", s["sessionId"]}});
  // A fresh preview brings the present revision, so this import gets past the revision check and
  // reaches the one for an open session.
  EXPECT_EQ(p.error("backup_import", p.preview_import_args(content)), "请先结束当前陪伴（包括暂停的陪伴），再恢复备份");

  // None of these wrote anything or left a pre-restore file.
  EXPECT_NE(::access((p.folder + "/restore-backups").c_str(), F_OK), 0);
  EXPECT_EQ(p.disk().pendingUi, std::nullopt);
}

// Each import here gets past the digest, revision and session checks and stops at a later step,
// still before the commit.
TEST(BackupImport, FailuresLeaveTheArchiveAsItWas) {
  Profile source;
  const std::string content = source.ok("backup_export", {{"ui", Profile::kUi()}}).get<std::string>();

  Profile p;
  p.ok("companion_restore");
  p.finished_session();
  const auto before = p.main_file();
  p.saves();

  // The present settings cannot make a valid pre-restore backup.
  auto args = p.preview_import_args(content, {{"prefs", {{"theme", true}}}});
  EXPECT_EQ(p.error("backup_import", args), "偏好设置字段错误");

  // The revision cannot be raised.
  Archive at_max = p.disk();
  // The preview reads this revision from disk and import is given the same value, so the
  // comparison passes and the overflow check is the one that refuses.
  at_max.revision = UINT64_MAX;
  write_text(p.folder + "/state.json", companionship::serialize_archive(at_max));
  EXPECT_EQ(p.error("backup_import", p.preview_import_args(content)), "数据版本溢出");
  // Puts the saved bytes back, so the final comparison sees only what the imports did.
  write_text(p.folder + "/state.json", *before);

  // The pre-restore folder cannot be made: a file stands where it should be.
  write_text(p.folder + "/restore-backups", "not a folder");
  // The error comes from the file system, so only the failure is checked and not its text.
  EXPECT_FALSE(p.invoke("backup_import", p.preview_import_args(content)));

  EXPECT_EQ(p.main_file(), before);
  EXPECT_EQ(p.saves(), 0);
}

TEST(BackupImport, LegacySettingsKeepTheLocalLedger) {
  Profile p;
  p.ok("companion_restore");
  p.finished_session();
  const Archive local = p.disk();

  const std::string content = R"({"reminders": []})";
  auto preview = p.ok("backup_preview", {{"content", content}});
  EXPECT_EQ(preview["legacy"], true);
  EXPECT_EQ(preview["sections"], Json::array({"reminders"}));
  for (const char* key : {"exportedAt", "historyCount", "totalAffinity", "profileId"}) EXPECT_EQ(preview[key], nullptr) << key;
  EXPECT_EQ(preview["hasSession"], false);

  p.ok("backup_import", p.preview_import_args(content));
  Archive after = p.disk();
  ASSERT_TRUE(after.pendingUi);
  // The legacy object becomes the pending data as it stands, with no empty sections filled in.
  EXPECT_EQ(after.pendingUi->data, Json::parse(content));
  Archive expected = local;
  // Revision, cleanExit and pendingUi are the fields a legacy import may change. Comparing whole
  // archives catches a change to any other.
  expected.revision = local.revision + 1;
  expected.cleanExit = true;
  expected.pendingUi = after.pendingUi;
  EXPECT_EQ(after, expected);
}

// An empty error means the content must be accepted. The name becomes the suffix of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct FileCase {
  const char* name;
  std::string content;
  const char* error;
};

class BackupFileReading : public ::testing::TestWithParam<FileCase> {};

// A full bundle around `archive` and `ui` (texts of JSON).
std::string bundle_text(const std::string& ui, const std::string& archive, const char* version = "1") {
  // The version is pasted in as raw JSON, so 2 gives a number while a 1 with its own quotes gives
  // a string.
  return std::string(R"({"format":"lumo-user-backup","backupVersion":)") + version +
         R"(,"appVersion":"0.1.0","exportedAt":5,"ui":)" + ui + R"(,"companionship":)" + archive + "}";
}
// The reader and the validator accept this archive, as the FullBackup case shows, although it
// leaves out the revision and the affinityRule.
const std::string kArchive =
    R"({"schemaVersion":1,"profileId":"p","current":null,"history":[],"settlements":[],"growth":{"totalAffinity":0},"cleanExit":true})";
const std::string kUiText = R"({"prefs":{},"reminders":[],"favorites":[]})";

// Comparing the exact text shows which check answered, which matters for content that could fail
// more than one.
TEST_P(BackupFileReading, AnswersTheFirstFailure) {
  auto r = read_backup(GetParam().content);
  if (*GetParam().error == '\0') {
    EXPECT_TRUE(r) << r.error();
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), GetParam().error);
  }
}

// The cases run from parsing through version, fields, archive and ui to legacy files.
// NestedTooDeep is balanced JSON, yet its 300 nested arrays get the same answer as broken text.
// VersionWithoutFormat shows that backupVersion alone keeps a file from being read as legacy
// settings. ArchiveOfAnotherVersion also lacks a history but answers the version text, whereas
// ArchiveReaderText, with version 1, names the missing field.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFileReading,
    ::testing::Values(
        FileCase{"FullBackup", bundle_text(kUiText, kArchive), ""},
        FileCase{"NotJson", "{\"reminders\": [", "文件不是有效 JSON"},
        FileCase{"NestedTooDeep", R"({"reminders":[{"id":"a","text":"","at":0,"status":"done","x":)" +
                                      std::string(300, '[') + std::string(300, ']') + "}]}",
                 "文件不是有效 JSON"},
        FileCase{"BackupVersion2", bundle_text(kUiText, kArchive, "2"), "不支持此备份版本，请使用对应版本的 Lumo"},
        FileCase{"BackupVersionAsText", bundle_text(kUiText, kArchive, "\"1\""), "不支持此备份版本，请使用对应版本的 Lumo"},
        FileCase{"VersionWithoutFormat", R"({"backupVersion":1,"ui":{}})", "不支持此备份版本，请使用对应版本的 Lumo"},
        FileCase{"MissingExportedAt", R"({"format":"lumo-user-backup","backupVersion":1,"appVersion":"0.1.0"})",
                 "missing field `exportedAt` in backup"},
        FileCase{"ArchiveReaderText", bundle_text(kUiText, R"({"schemaVersion":1,"profileId":"p"})"),
                 "missing field `history`"},
        FileCase{"MissingSection", bundle_text(R"({"prefs":{},"reminders":[]})", kArchive), "完整备份缺少设置数据"},
        FileCase{"UiValidatorText", bundle_text(R"({"prefs":{},"reminders":{},"favorites":[]})", kArchive),
                 "reminders 必须是列表"},
        FileCase{"ArchiveValidatorText",
                 bundle_text(kUiText, R"({"schemaVersion":1,"profileId":"p","history":[],"settlements":[],
                     "growth":{"totalAffinity":0},"cleanExit":true,"pendingUi":{"id":"1-x","data":{}}})"),
                 "不支持的存档版本、空档案 ID 或未完成的恢复"},
        // The embedded archive's version, profile and levels are the validator's to judge;
        // another version is not read further, whatever its shape.
        FileCase{"ArchiveOfAnotherVersion", bundle_text(kUiText, R"({"schemaVersion":2,"profileId":"p"})"),
                 "不支持的存档版本、空档案 ID 或未完成的恢复"},
        FileCase{"ArchiveWithEmptyProfile",
                 bundle_text(kUiText, R"({"schemaVersion":1,"profileId":"","history":[],"settlements":[],
                     "growth":{},"cleanExit":true})"),
                 "不支持的存档版本、空档案 ID 或未完成的恢复"},
        FileCase{"ArchiveWithRepeatedLevels",
                 bundle_text(kUiText, R"({"schemaVersion":1,"profileId":"p","history":[],"settlements":[],
                     "growth":{},"cleanExit":true,"affinityRule":{"levels":[{"level":1,"requiredTotal":0},
                     {"level":1,"requiredTotal":5}]}})"),
                 "等级配置包含重复项"},
        // A missing ledger reads as empty, which the ledger check accepts.
        FileCase{"ArchiveWithoutLedger",
                 bundle_text(kUiText, R"({"schemaVersion":1,"profileId":"p","history":[{"sessionId":"r1",
                     "activityId":"work","petId":"default","targetSeconds":600,"effectiveSeconds":600,
                     "pausedSeconds":0,"startedAt":1000000,"endedAt":1600000,"endReason":"completed"}],
                     "settlements":[{"settlementId":"s1","profileId":"p","petId":"default","sessionId":"r1",
                     "effectiveSeconds":600,"basePoints":2,"actualDelta":2,"afterTotal":2,
                     "dayAllocations":[{"rewardDay":"2024-01-01","candidatePoints":2,"awardedPoints":2,
                     "cappedPoints":0}]}],"growth":{"totalAffinity":2},"cleanExit":true})"),
                 ""},
        FileCase{"LegacyWithAnotherKey", R"({"reminders":[],"character":"lumo02"})", "文件不包含受支持的用户数据"},
        FileCase{"LegacyNotAnObject", "[]", "设置数据必须是对象"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupFileSize, ThirtyTwoMiBAtMost) {
  // Two bytes of braces and kMaxBackupBytes - 2 spaces make exactly the limit. Spaces after the
  // object are valid JSON, so size alone decides, and one byte more must be refused.
  std::string content = "{}" + std::string(kMaxBackupBytes - 2, ' ');
  EXPECT_TRUE(read_backup(content));
  content.push_back(' ');
  auto over = read_backup(content);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "备份超过 32 MB 限制");
}

TEST(BackupExport, RefusesBadSettingsAndOversizedFiles) {
  Profile p;
  // This favourite has a name but no path, so the ui check refuses it before any bundle is built.
  EXPECT_EQ(p.error("backup_export", {{"ui", {{"favorites", {{{"name", "n"}}}}}}}), "常用项目格式错误");
  // 100 favourites of 350,000 bytes: over 32 MiB once written.
  Json ui = {{"favorites", Json::array()}};
  const std::string path(350000, 'p');
  // The paths alone come to 100 * 350,000 = 35,000,000 bytes, above the 33,554,432 of 32 MiB,
  // before names and punctuation are counted.
  for (int i = 0; i < 100; ++i) ui["favorites"].push_back({{"name", "n"}, {"path", path}});
  BackupService service(*p.store, os_file_system(), p.clock);
  // These settings pass the ui check, so the refusal comes from the size check on the written
  // text.
  auto text = service.export_bundle(ui);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "数据超过当前备份大小限制，请保留原始存档并联系开发者");
}

}  // namespace
}  // namespace lumo::backup
