// Latency of companion_checkpoint and companion_finalize against archives holding 0,
// 1,000 and 10,000 finished records, each as a ratio to the I/O floor measured in
// the same iterations: the same bytes written with the same protocol (read the main
// copy, temporary write + fsync, read the main copy again, copy to the backup
// temporary + fsync, rename, folder fsync, rename, folder fsync) with no JSON
// parsing or writing. Target: ratio <= 1.5 at 10,000 records.
//
// Counters: ratio (command / floor), floor_ms, cmd_ms, bytes_per_1000_records.

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "core/companionship/archive_json.h"
#include "core/companionship/sessions.h"

namespace lumo::companionship {
namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds since the epoch. Record i starts i hours after it, and the fake clock is set from
// it as well, so no run depends on the real date.
constexpr std::uint64_t kT0 = 1'700'000'000'000;

// An archive of the given size in its own temporary folder, saved through a real Store so that the
// timed commands load what a normal commit wrote. The folder lasts as long as the object, so the
// Fixture must outlive each Store opened on it.
struct Fixture {
  explicit Fixture(int records) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lumo-bench-XXXXXX";
    root = mkdtemp(tmpl);
    folder = root + "/" + std::string(kArchiveFolderName);
    Archive a = fresh_archive();
    for (int i = 0; i < records; ++i) {
      // Sessions start an hour apart and last 26 minutes, so they never overlap: 600 s active, 60
      // s paused, 900 s active, which gives the 1500 effective and 60 paused seconds.
      const std::uint64_t start = kT0 + static_cast<std::uint64_t>(i) * 3'600'000;
      Record r{new_id(i), "work", "default", 1500, 1500, 60, start, start + 1'560'000, "completed",
               {{start, start + 600'000}, {start + 660'000, start + 1'560'000}}};
      SessionSettlement s;
      // The offset keeps settlement ids apart from session ids while there are at most 1,000,000
      // records.
      s.settlementId = new_id(i + 1'000'000);
      s.profileId = a.profileId;
      s.petId = "default";
      s.sessionId = r.sessionId;
      s.ruleVersion = 1;
      s.effectiveSeconds = 1500;
      s.basePoints = s.actualDelta = 5;
      s.dayAllocations = {{"2026-01-01", 5, 5, 0}};
      s.progressStages = {{6, 100, std::nullopt, 100, 105}};
      s.beforeTotal = 100;
      s.afterTotal = 105;
      s.settledAt = r.endedAt;
      s.resultReason = "awarded";
      s.timeZone = "Asia/Shanghai";
      s.currentLevel = 6;
      s.levelLower = 100;
      // The moves come last because the settlement copies the record's sessionId and endedAt
      // above.
      a.history.push_back(std::move(r));
      a.settlements.push_back(std::move(s));
      // Six settlements of 5 points make the 30 points of one ledger row, so 1,000 records give
      // 167 rows.
      if (i % 6 == 0) a.dailyLedger.push_back({a.profileId, "default", "day-" + std::to_string(i), 30});
    }
    a.growth.totalAffinity = 5 * static_cast<std::uint64_t>(records);
    Store setup(os_file_system(), folder);
    // commit needs the held lock. It goes out of scope with the constructor, before run() opens
    // its own Store on the folder.
    auto lock = setup.lock();
    (void)setup.commit(*lock, a);
    // Measured once, before the benchmark starts any session, so the size counters describe the
    // initial archive.
    bytes = serialize_archive(a).size();
  }
  ~Fixture() {
    // FTW_DEPTH visits a folder's contents before the folder itself, which remove() needs because
    // it only deletes empty folders. FTW_PHYS keeps the walk from following symbolic links out of
    // the tree.
    nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  // Pads i to twelve digits, so 7 ends in 000000000007. The 36 characters and the terminator fit
  // the buffer.
  static std::string new_id(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", i);
    return buf;
  }

  // The save protocol's file traffic for the current main copy, without JSON.
  void io_floor() {
    FileSystem& fs = os_file_system();
    const std::string main = folder + "/state.json";
    // The bytes read here are the bytes written below, so the main copy ends with its content
    // unchanged and the next command loads what the last one saved.
    auto text = fs.read_file(main);  // the load
    (void)fs.create_dirs(folder);
    (void)fs.write_file(folder + "/state.tmp.json", *text);
    (void)fs.sync_file(folder + "/state.tmp.json");
    (void)fs.exists(main);
    (void)fs.read_file(main);  // the backup rotation's check
    (void)fs.copy_file(main, folder + "/state.backup.tmp.json");
    (void)fs.rename(folder + "/state.backup.tmp.json", folder + "/state.backup.json");
    (void)fs.sync_dir(folder);
    (void)fs.rename(folder + "/state.tmp.json", main);
    (void)fs.sync_dir(folder);
  }

  std::string root, folder;
  std::size_t bytes = 0;
};

// Times one command per iteration, followed by the floor on the file that command left, so both
// see the same archive size. With needs_session a new session is started before each timing, for
// commands that end the session; otherwise one session serves the whole run.
template <class Command>
void run(benchmark::State& state, Command&& command, bool needs_session) {
  const int records = static_cast<int>(state.range(0));
  Fixture f(records);
  FakeClock clock(kT0 + 20'000'000'000ull);
  Store store(os_file_system(), f.folder);
  Sessions sessions(store, clock);
  double cmd_total = 0, floor_total = 0;
  std::string id;
  if (!needs_session) id = sessions.start("work", 89700)->sessionId;
  for (auto _ : state) {
    if (needs_session) id = sessions.start("work", 89700)->sessionId;
    // Moves fake time by 20 s, so the command has elapsed time to account for without any real
    // waiting.
    clock.advance(20'000);
    auto t0 = Clock::now();
    bool ok = command(sessions, id);
    // One reading both ends the command and starts the floor, so nothing between them goes
    // uncounted.
    auto t1 = Clock::now();
    f.io_floor();
    auto t2 = Clock::now();
    if (!ok) state.SkipWithError("command failed");
    const double cmd = std::chrono::duration<double>(t1 - t0).count();
    cmd_total += cmd;
    floor_total += std::chrono::duration<double>(t2 - t1).count();
    // UseManualTime takes its result from this call, in seconds. Session start and floor stay out
    // of the reported time.
    state.SetIterationTime(cmd);
  }
  state.counters["cmd_ms"] = 1000 * cmd_total / static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floor_total / static_cast<double>(state.iterations());
  // A ratio of sums, not a mean of ratios, so one very short floor cannot dominate it. For
  // example, 450 ms of commands over 300 ms of floors gives 1.5.
  state.counters["ratio"] = cmd_total / floor_total;
  state.counters["archive_bytes"] = static_cast<double>(f.bytes);
  // An empty archive has no size per record, and the division would be by zero.
  if (records > 0) state.counters["bytes_per_1000_records"] = static_cast<double>(f.bytes) * 1000.0 / records;
}

void BM_Checkpoint(benchmark::State& state) {
  run(state, [](Sessions& s, const std::string& id) { return s.checkpoint(id).ok(); }, false);
}
// Finalizing ends the session, hence the new one for every iteration.
void BM_Finalize(benchmark::State& state) {
  run(state, [](Sessions& s, const std::string& id) { return s.finalize(id, "stopped").ok(); }, true);
}

// The fixed count stops the library from searching for a run length, which would rebuild the
// fixture on each attempt.
BENCHMARK(BM_Checkpoint)->Arg(0)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Finalize)->Arg(0)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumo::companionship

BENCHMARK_MAIN();
