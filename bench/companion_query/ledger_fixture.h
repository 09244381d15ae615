#pragma once
// A realistic large archive for the query benchmarks, written to a temporary archive
// folder on the real file system, plus a way to turn timings into ratios against
// the snapshot load measured in the same run. Times are the benchmark thread's CPU
// time (file reads included), so other work on a shared machine does not skew the
// ratios the way wall time would.
//
// The archive: 10,000 finished sessions over about nine years in
// America/New_York (so daylight-saving days are crossed), three a day, each with two
// counted spans around a pause; every tenth runs across midnight, every fiftieth is a
// legacy record without spans; one settlement per session (every seventh capped to
// nothing), the daily ledger, and a running session.

#include <stdlib.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/companionship/archive_json.h"
#include "core/companionship/store.h"
#include "core/companionship/test_support.h"
#include "core/platform/file_system.h"
#include "core/platform/local_time.h"

namespace lumo::bench_ledger {

inline constexpr int kRecords = 10'000;
// The row of the load measured as a benchmark of its own: its ratio to the baseline
// shows the measurement's noise and stays out of the summary.
inline constexpr const char* kLoadRow = "snapshot load";

inline companionship::Archive large_archive() {
  using namespace companionship;
  Archive a;
  a.profileId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  a.revision = 31'415;
  const char* activities[] = {"work", "game", "movie", "sleep"};
  std::map<std::string, std::uint64_t> ledger;
  for (int i = 0; i < kRecords; ++i) {
    const int day = i / 3, slot = i % 3;
    const bool late = i % 10 == 9;
    const std::uint64_t start =
        local_instant(2016, 1, 1 + day, late ? 23 : 9 + slot * 4, late ? 20 : 0, 0) + static_cast<std::uint64_t>(i % 997);
    Record r;
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", i * 2654435761u, i);
    r.sessionId = id;
    r.activityId = activities[i % 4];
    r.petId = "default";
    r.targetSeconds = 3600;
    r.startedAt = start;
    r.activeIntervals = {{start, start + 1'500'000}, {start + 1'800'000, start + 3'600'000}};
    r.effectiveSeconds = 3300;
    r.pausedSeconds = 300;
    r.endedAt = start + 3'600'000;
    r.endReason = i % 5 ? "completed" : "stopped";
    if (i % 50 == 49) r.activeIntervals.clear();
    a.history.push_back(r);

    SessionSettlement s;
    s.settlementId = std::string(id) + "-s";
    s.profileId = a.profileId;
    s.petId = r.petId;
    s.sessionId = r.sessionId;
    s.ruleVersion = 1;
    s.effectiveSeconds = r.effectiveSeconds;
    s.basePoints = 11;
    s.actualDelta = i % 7 == 6 ? 0 : 11;
    s.discardedSeconds = 0;
    const std::string reward = local_day(r.endedAt - 1);
    s.dayAllocations = {{reward, 11, s.actualDelta, 11 - s.actualDelta}};
    s.beforeTotal = a.growth.totalAffinity;
    a.growth.totalAffinity += s.actualDelta;
    s.afterTotal = a.growth.totalAffinity;
    s.progressStages = {{6, 100, std::nullopt, s.beforeTotal, s.afterTotal}};
    s.settledAt = r.endedAt;
    s.resultReason = s.actualDelta ? "awarded" : "daily_cap";
    s.timeZone = "America/New_York";
    s.currentLevel = 6;
    s.levelLower = 100;
    a.settlements.push_back(s);
    ledger[reward] += s.actualDelta;
  }
  for (const auto& [day, points] : ledger) a.dailyLedger.push_back({a.profileId, "default", day, points});
  Session cur;
  cur.sessionId = "c0ffee00-0000-4000-8000-000000000000";
  cur.activityId = "work";
  cur.petId = "default";
  cur.targetSeconds = 3600;
  cur.startedAt = a.history.back().endedAt + 3'600'000;
  cur.activeMs = 600'000;
  cur.checkpointAt = cur.startedAt + 600'000;
  cur.activeIntervals = {{cur.startedAt, cur.checkpointAt}};
  a.current = cur;
  return a;
}

// The large archive on disk, read through a real store. Sets TZ for the process.
class LedgerOnDisk {
 public:
  LedgerOnDisk() {
    setenv("TZ", "America/New_York", 1);
    tzset();
    archive_ = large_archive();
    (void)os_file_system().create_dirs(folder_);
    companionship::testing::write_text(folder_ + "/state.json", companionship::serialize_archive(archive_));
  }
  std::shared_ptr<companionship::Store> store() const { return store_; }
  const companionship::Archive& archive() const { return archive_; }
  // An instant just after the last session, when "today" has sessions.
  std::uint64_t now() const { return archive_.current->checkpointAt + 60'000; }

  // Mean CPU time of one snapshot load, measured at the first call (the baseline of
  // every ratio).
  double load_ns() {
    if (load_ns_ > 0) return load_ns_;
    constexpr int kRuns = 15;
    const double t0 = thread_cpu_ns();
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(store_->read_snapshot());
    load_ns_ = (thread_cpu_ns() - t0) / kRuns;
    return load_ns_;
  }

  static double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  }

 private:
  companionship::testing::TempDir dir_;
  std::string folder_ = dir_.path() + "/companionship-production";
  companionship::Archive archive_;
  std::shared_ptr<companionship::Store> store_ = std::make_shared<companionship::Store>(os_file_system(), folder_);
  double load_ns_ = 0;
};

inline LedgerOnDisk& ledger() {
  static LedgerOnDisk l;
  return l;
}

// Runs fn in the benchmark loop and reports its mean CPU time over the load's as the
// counter "<kind>/load" ("query" or "command"); also remembers it for the summary.
struct Ratios {
  std::map<std::string, std::map<std::string, double>> rows;  // query -> {query, command}
};
inline Ratios& ratios() {
  static Ratios r;
  return r;
}

template <class F>
void measure(benchmark::State& state, const std::string& query, const std::string& kind, F&& fn) {
  const double load = ledger().load_ns();
  std::uint64_t n = 0;
  const double t0 = LedgerOnDisk::thread_cpu_ns();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn());
    ++n;
  }
  const double mean = (LedgerOnDisk::thread_cpu_ns() - t0) / static_cast<double>(n ? n : 1);
  state.counters[kind + "/load"] = mean / load;
  state.counters["load_ms"] = load / 1e6;
  ratios().rows[query][kind] = mean / load;
}

// Prints one line per query: its own cost and the whole command's, each as a
// multiple of the load, and whether the query stays under a quarter of the load.
inline void print_summary() {
  std::printf("\n[bench] %d records, snapshot load %.2f ms CPU (baseline)", kRecords, ledger().load_ns() / 1e6);
  if (auto it = ratios().rows.find(kLoadRow); it != ratios().rows.end())
    std::printf("; the load benchmark ran at %.3f x the baseline", it->second["query"]);
  std::printf("\n");
  std::printf("[bench] %-34s %12s %14s  %s\n", "query", "query/load", "command/load", "query < 0.25 x load");
  for (const auto& [query, row] : ratios().rows) {
    if (query == kLoadRow) continue;
    auto q = row.find("query"), c = row.find("command");
    std::printf("[bench] %-34s %12.4f %14.4f  %s\n", query.c_str(), q == row.end() ? -1.0 : q->second,
                c == row.end() ? -1.0 : c->second, q != row.end() && q->second < 0.25 ? "yes" : "NO");
  }
}

}  // namespace lumo::bench_ledger

// main() that runs the benchmarks, then prints the ratio summary.
#define LUMO_LEDGER_BENCH_MAIN()                              \
  int main(int argc, char** argv) {                           \
    benchmark::Initialize(&argc, argv);                       \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                      \
    benchmark::Shutdown();                                    \
    lumo::bench_ledger::print_summary();                      \
    return 0;                                                 \
  }
