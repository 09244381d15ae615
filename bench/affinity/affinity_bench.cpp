// Affinity queries over a 10,000-record archive with a settlement per session: each
// query on a loaded snapshot, and the whole command including the snapshot load,
// both as ratios to the load alone measured in the same run.

#include "bench/companion_query/ledger_fixture.h"
#include "core/affinity/affinity_query.h"
#include "core/affinity/commands.h"
#include "core/affinity_history/history.h"
#include "core/module/command_registry.h"
#include "core/platform/clock.h"

namespace {

using namespace lumo;
using bench_ledger::ledger;
using bench_ledger::measure;

// Both members are initialised before the constructor body runs, so the clock already holds the
// fixture's time when it is handed to affinity::commands together with the shared store.
struct Commands {
  Commands() { (void)registry.add_all(affinity::commands(ledger().store(), clock)); }
  // The name must be one that add_all registered, because the result of find is dereferenced
  // directly. The lookup happens inside the call, so it counts towards the command rows.
  Result<Json> run(const char* name, const Json& args) { return registry.find(name)->body(args); }
  FakeClock clock{ledger().now()};
  CommandRegistry registry;
};
// Built on the first call and then shared by the command cases. That first call comes from inside
// a measured callable, so registration falls into it.
Commands& commands() {
  static Commands c;
  return c;
}

// A day in the middle of the archive's span that has settlements.
std::string busy_day() { return local_day(ledger().archive().settlements[4000].settledAt); }

// Setting day is the only difference from the default Query that BM_HistoryDays passes.
affinity_history::Query day_query() {
  affinity_history::Query q;
  q.day = busy_day();
  return q;
}

// The baseline row: it reads the snapshot from the store, whereas the query rows use the archive
// the fixture already holds.
void BM_Load(benchmark::State& state) {
  measure(state, bench_ledger::kLoadRow, "query", [] { return ledger().store()->read_snapshot(); });
}

void BM_Overview(benchmark::State& state) {
  measure(state, "affinity_overview", "query", [] { return affinity::overview(ledger().archive(), ledger().now(), false); });
}
// Uses the same row name as BM_Overview; the "query" or "command" argument tells the two
// measurements apart.
void BM_OverviewCommand(benchmark::State& state) {
  measure(state, "affinity_overview", "command", [] { return commands().run("affinity_overview", Json::object()); });
}

void BM_PageData(benchmark::State& state) {
  measure(state, "affinity_page_data", "query", [] { return affinity::page_data(ledger().archive(), ledger().now()); });
}
void BM_PageDataCommand(benchmark::State& state) {
  measure(state, "affinity_page_data", "command", [] { return commands().run("affinity_page_data", Json::object()); });
}

void BM_Entries(benchmark::State& state) {
  measure(state, "affinity_entries", "query",
          [] { return affinity::entries(ledger().archive(), std::nullopt, std::string("4000")); });
}
// Same request as BM_Entries: the cursor is the text "4000", and the null limit stands for the
// nullopt passed there.
void BM_EntriesCommand(benchmark::State& state) {
  measure(state, "affinity_entries", "command",
          [] { return commands().run("affinity_entries", Json{{"cursor", "4000"}, {"limit", nullptr}}); });
}

// The id is copied before measuring starts, so only the lookup is timed. The last settlement is
// the farthest one for a front-to-back search.
void BM_Settlement(benchmark::State& state) {
  const std::string id = ledger().archive().settlements.back().sessionId;
  measure(state, "affinity_settlement", "query", [&] { return affinity::settlement(ledger().archive(), id); });
}
// The arguments are built once, outside the callable; BM_EntriesCommand builds its Json on each
// call instead.
void BM_SettlementCommand(benchmark::State& state) {
  const Json args{{"sessionId", ledger().archive().settlements.back().sessionId}};
  measure(state, "affinity_settlement", "command", [&] { return commands().run("affinity_settlement", args); });
}

void BM_HistoryDays(benchmark::State& state) {
  measure(state, "affinity_history (day list)", "query",
          [] { return affinity_history::history(ledger().archive(), affinity_history::Query{}); });
}
// The command takes its query nested under "request"; the empty object corresponds to the default
// Query of BM_HistoryDays.
void BM_HistoryDaysCommand(benchmark::State& state) {
  measure(state, "affinity_history (day list)", "command",
          [] { return commands().run("affinity_history", Json{{"request", Json::object()}}); });
}

// The query is prepared up front, which keeps the local_day conversion in busy_day out of the
// measured work.
void BM_HistoryDay(benchmark::State& state) {
  const auto q = day_query();
  measure(state, "affinity_history (one day)", "query", [&] { return affinity_history::history(ledger().archive(), q); });
}
void BM_HistoryDayCommand(benchmark::State& state) {
  // The nested braces produce {"request": {"day": "..."}}, with the same day that day_query uses.
  const Json args{{"request", {{"day", busy_day()}}}};
  measure(state, "affinity_history (one day)", "command", [&] { return commands().run("affinity_history", args); });
}

// Google Benchmark runs cases in registration order, so the load baseline comes before the rows
// compared with it. Keep it first when adding cases.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDataCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntriesCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Settlement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettlementCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDaysCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDayCommand)->Unit(benchmark::kMillisecond);

}  // namespace

LUMO_LEDGER_BENCH_MAIN()
