// User backup: what checking costs on top of the bare JSON work, for a bundle holding
// 10,000 finished sessions (each with its interval, settlement, day allocation and a
// ledger day shared by ten sessions) plus a running session.
//
// Reports, all measured in this run:
//   serialise      write_bundle of the ready bundle (JSON building + two-space dump:
//                  the export baseline, no snapshot, no validation)
//   export build   backup snapshot + both validators + write_bundle + size check
//   export command backup_export end to end: store lock, load of the 10,000-record
//                  archive from disk, then the export build
//   parse          Json::parse of the bundle text (the preview baseline, no reading
//                  into the archive model, no validation)
//   read backup    read_backup: size and depth checks, parse, the archive reader,
//                  both validators
//   preview        backup_preview end to end on an empty local profile (read backup,
//                  SHA-256 of the text, local snapshot)
// and prints each ratio against its baseline. Target: export and preview ≤ 2×.

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <list>
#include <map>
#include <string>

#include "core/companionship/archive_json.h"
#include "core/companionship/backup/backup_service.h"
#include "core/companionship/backup/bundle.h"
#include "core/companionship/backup/validate.h"
#include "core/companionship/store.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"
#include "core/platform/local_time.h"

namespace {

using namespace lumo;
using companionship::Archive;

constexpr int kRecords = 10000;
constexpr std::uint64_t kT0 = 1'700'000'000'000;

Json sample_ui() {
  Json ui = Json::parse(R"({"prefs":{"alwaysOnTop":true,"clickThrough":false,"autostart":true},"reminders":[],"favorites":[]})");
  for (int i = 0; i < 50; ++i) {
    ui["reminders"].push_back({{"id", "r" + std::to_string(i)}, {"text", "喝水"}, {"at", kT0 + i}, {"status", "pending"}});
    ui["favorites"].push_back({{"name", "app" + std::to_string(i)}, {"path", "/usr/share/applications/a" + std::to_string(i) + ".desktop"}});
  }
  return ui;
}

Archive sample_archive() {
  Archive a = companionship::fresh_archive();
  std::map<std::string, std::uint64_t> per_day;
  for (int i = 0; i < kRecords; ++i) {
    // Ten 10-minute sessions a day, an hour apart.
    const std::uint64_t start = kT0 + static_cast<std::uint64_t>(i / 10) * 86'400'000 + (i % 10) * 3'600'000ULL;
    companionship::Record r;
    r.sessionId = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    r.activityId = "work";
    r.petId = "default";
    r.targetSeconds = r.effectiveSeconds = 600;
    r.startedAt = start;
    r.endedAt = start + 600'000;
    r.endReason = "completed";
    r.activeIntervals = {{start, start + 600'000}};
    const std::string day = local_day(start);
    companionship::SessionSettlement s;
    s.settlementId = "11111111-0000-4000-8000-" + std::to_string(100000000000 + i);
    s.profileId = a.profileId;
    s.petId = "default";
    s.sessionId = r.sessionId;
    s.ruleVersion = 1;
    s.effectiveSeconds = 600;
    s.basePoints = s.actualDelta = 2;
    s.dayAllocations = {{day, 2, 2, 0}};
    s.beforeTotal = 2ULL * i;
    s.afterTotal = s.beforeTotal + 2;
    s.progressStages = {{1, 0, 6, s.beforeTotal, s.afterTotal}};
    s.settledAt = r.endedAt;
    s.resultReason = "awarded";
    s.timeZone = "UTC";
    per_day[day] += 2;
    a.history.push_back(std::move(r));
    a.settlements.push_back(std::move(s));
  }
  for (const auto& [day, points] : per_day) a.dailyLedger.push_back({a.profileId, "default", day, points});
  a.growth.totalAffinity = 2ULL * kRecords;
  companionship::Session c;
  c.sessionId = "22222222-0000-4000-8000-000000000000";
  c.activityId = "movie";
  c.petId = "default";
  c.targetSeconds = 1500;
  c.startedAt = kT0 + 2000ULL * 86'400'000;
  c.activeMs = 300'000;
  c.checkpointAt = c.startedAt + 300'000;
  c.activeIntervals = {{c.startedAt, c.checkpointAt}};
  a.current = c;
  return a;
}

struct Fixture {
  Fixture() {
    char tmpl[] = "/tmp/lumo-backup-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    archive = sample_archive();
    now = archive.current->checkpointAt + 60'000;
    bundle.appVersion = "0.1.0";
    bundle.exportedAt = now;
    bundle.ui = ui;
    bundle.companionship = backup::backup_snapshot(archive, now);
    text = *backup::write_bundle(bundle);
    store_full.emplace_back(os_file_system(), dir + "/full");
    store_empty.emplace_back(os_file_system(), dir + "/empty");
    auto lock = store_full.front().lock();
    ok = lock && store_full.front().commit(*lock, archive).ok() && backup::validate_archive(bundle.companionship).ok();
  }
  ~Fixture() {
    nftw(dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
  }
  std::string dir;
  Json ui = sample_ui();
  Archive archive;
  std::uint64_t now = 0;
  backup::Bundle bundle;
  std::string text;
  std::list<companionship::Store> store_full, store_empty;  // Store is not movable
  FakeClock clock;
  bool ok = false;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Serialise(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(backup::write_bundle(f.bundle));
}

void BM_ExportBuild(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    if (!backup::validate_ui(f.ui).ok()) state.SkipWithError("ui");
    backup::Bundle b;
    b.appVersion = "0.1.0";
    b.exportedAt = f.now;
    b.ui = f.ui;
    b.companionship = backup::backup_snapshot(f.archive, f.now);
    if (!backup::validate_archive(b.companionship).ok()) state.SkipWithError("archive");
    auto text = backup::write_bundle(b);
    if (!text || text->size() > backup::kMaxBackupBytes) state.SkipWithError("write");
    benchmark::DoNotOptimize(text);
  }
}

void BM_ExportCommand(benchmark::State& state) {
  auto& f = fixture();
  f.clock.set(f.now);
  backup::BackupService service(f.store_full.front(), os_file_system(), f.clock);
  for (auto _ : state) {
    auto text = service.export_bundle(f.ui);
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
}

void BM_Parse(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(f.text));
}

void BM_ReadBackup(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto file = backup::read_backup(f.text);
    if (!file) state.SkipWithError(file.error().c_str());
    benchmark::DoNotOptimize(file);
  }
}

void BM_Preview(benchmark::State& state) {
  auto& f = fixture();
  backup::BackupService service(f.store_empty.front(), os_file_system(), f.clock);
  for (auto _ : state) {
    auto preview = service.preview(f.text);
    if (!preview) state.SkipWithError(preview.error().c_str());
    benchmark::DoNotOptimize(preview);
  }
}

// Keeps each benchmark's wall and CPU time per iteration for the closing ratios. On a
// shared machine the CPU ratio is the steadier of the two.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<double, double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  auto& f = fixture();
  if (!f.ok) {
    std::fprintf(stderr, "the sample archive could not be saved or does not validate\n");
    return 1;
  }
  std::printf("bundle: %d records, %zu settlements, %zu ledger days, %zu bytes\n", kRecords,
              f.archive.settlements.size(), f.archive.dailyLedger.size(), f.text.size());
  benchmark::RegisterBenchmark("BM_Serialise", BM_Serialise)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ExportBuild", BM_ExportBuild)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ExportCommand", BM_ExportCommand)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Parse", BM_Parse)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadBackup", BM_ReadBackup)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Preview", BM_Preview)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.times;
  auto ratio = [&](const char* label, const char* a, const char* b) {
    if (!t.count(a) || !t.count(b)) return;
    std::printf("%s: %.2f wall, %.2f cpu\n", label, t.at(a).first / t.at(b).first, t.at(a).second / t.at(b).second);
  };
  ratio("export build / serialise  ", "BM_ExportBuild", "BM_Serialise");
  ratio("export command / serialise", "BM_ExportCommand", "BM_Serialise");
  ratio("read backup / parse       ", "BM_ReadBackup", "BM_Parse");
  ratio("preview / parse           ", "BM_Preview", "BM_Parse");
  return 0;
}
