// Companion statistics over a 10,000-record archive: each query on a loaded
// snapshot, and the whole command including the snapshot load, both as ratios to
// the load alone measured in the same run (see ledger_fixture.h).

#include "bench/companion_query/ledger_fixture.h"
#include "core/module/command_registry.h"
#include "core/companion_query/commands.h"
#include "core/companion_query/companion_query.h"
#include "core/platform/clock.h"

namespace {

using namespace lumo;
using namespace lumo::companion_query;
using bench_ledger::ledger;
using bench_ledger::measure;

// Clock and registry are initialised before the constructor body, so registration sees the
// fixture's time. The two-argument commands called there is the one from lumo::companion_query;
// the local function of that name is declared only further down.
struct Commands {
  Commands() { (void)registry.add_all(commands(ledger().store(), clock)); }
  // Expects a registered name, since the result of find is dereferenced directly.
  Result<Json> run(const char* name, const Json& args) { return registry.find(name)->body(args); }
  FakeClock clock{ledger().now()};
  CommandRegistry registry;
};
// Created on first use, which happens inside a measured callable, and reused by later command
// cases.
Commands& commands() {
  static Commands c;
  return c;
}

std::string last_day() { return local_day(ledger().archive().history.back().startedAt); }
// Index 4000 requires an archive with more than 4,000 records.
std::string some_day() { return local_day(ledger().archive().history[4000].startedAt); }

// All four keys are present in both variants, with null meaning no value. The filtered variant
// replaces three of them and leaves the cursor null, so it still starts without one.
Json days_args(bool filtered) {
  Json a{{"activityId", nullptr}, {"fromDate", nullptr}, {"toDate", nullptr}, {"cursor", nullptr}};
  if (filtered) {
    a["activityId"] = "game";
    a["fromDate"] = "2017-01-01";
    a["toDate"] = "2020-12-31";
  }
  return a;
}
// Only the day is set; the null fields match the empty Filter and nullopt that BM_Sessions passes.
Json sessions_args() {
  return Json{{"day", some_day()}, {"activityId", nullptr}, {"fromDate", nullptr}, {"toDate", nullptr},
              {"cursor", nullptr}};
}
Json detail_args() { return Json{{"sessionId", ledger().archive().history.back().sessionId}}; }

// The baseline that the other rows are divided by; it is the one query row here that reads from
// the store.
void BM_Load(benchmark::State& state) {
  measure(state, bench_ledger::kLoadRow, "query", [] { return ledger().store()->read_snapshot(); });
}

void BM_Overview(benchmark::State& state) {
  measure(state, "companion_overview", "query", [] { return overview(ledger().archive(), ledger().now()); });
}
void BM_OverviewCommand(benchmark::State& state) {
  measure(state, "companion_overview", "command", [] { return commands().run("companion_overview", Json::object()); });
}

void BM_Days(benchmark::State& state) {
  measure(state, "companion_days", "query", [] { return days(ledger().archive(), Filter{}, std::nullopt); });
}
// The arguments are built inside the callable, so creating the Json is part of the measured
// command.
void BM_DaysCommand(benchmark::State& state) {
  measure(state, "companion_days", "command", [] { return commands().run("companion_days", days_args(false)); });
}

// The filter is read once, before measuring, from the same arguments the command row sends. Both
// rows therefore apply the same restrictions, but here its parsing is not timed.
void BM_DaysFiltered(benchmark::State& state) {
  auto filter = read_filter(days_args(true));
  measure(state, "companion_days (filtered)", "query", [&] { return days(ledger().archive(), *filter, std::nullopt); });
}
void BM_DaysFilteredCommand(benchmark::State& state) {
  measure(state, "companion_days (filtered)", "command", [] { return commands().run("companion_days", days_args(true)); });
}

// The day is parsed ahead of time, while the command row passes it as text and also recomputes
// some_day on each call.
void BM_Sessions(benchmark::State& state) {
  const Date day = *parse_date(some_day());
  measure(state, "companion_sessions", "query", [&] { return sessions(ledger().archive(), day, Filter{}, std::nullopt); });
}
void BM_SessionsCommand(benchmark::State& state) {
  measure(state, "companion_sessions", "command", [] { return commands().run("companion_sessions", sessions_args()); });
}

// Copies the id of the last record first, leaving only the detail lookup in the callable.
// BM_DetailCommand asks for the same record.
void BM_Detail(benchmark::State& state) {
  const std::string id = ledger().archive().history.back().sessionId;
  measure(state, "companion_detail", "query", [&] { return detail(ledger().archive(), id); });
}
void BM_DetailCommand(benchmark::State& state) {
  measure(state, "companion_detail", "command", [] { return commands().run("companion_detail", detail_args()); });
}

// Registered first because cases run in registration order, which puts the load before the rows
// measured against it.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaysCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaysFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaysFilteredCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionsCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailCommand)->Unit(benchmark::kMillisecond);

}  // namespace

LUMO_LEDGER_BENCH_MAIN()
