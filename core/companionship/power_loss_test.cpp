// Fails, or cuts the power, at every file-system step of every changing command,
// then loads: the archive must always load and equal the state either before or
// after the command (after, whenever the command had answered success).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>

#include "core/companionship/archive_json.h"
#include "core/companionship/sessions.h"
#include "core/platform/fault_file_system.h"

namespace lumo::companionship {
namespace {

const std::string kFolder = "/home/u/.local/share/app/companionship-production";
// Each World starts its clock here, so the clean run and the interrupted runs issue the command at
// the same instant and their timestamps can be compared.
constexpr std::uint64_t kT0 = 1'780'000'000'000;
// prepare() carries over just these files, so a file the store needs but this list lacks would
// vanish between setup and command.
const std::vector<std::string> kFiles = {"state.json", "state.backup.json", "state.tmp.json", "state.backup.tmp.json"};

using Files = std::map<std::string, std::string>;
using Setup = std::function<void(Sessions&, FakeClock&)>;
using Command = std::function<bool(Sessions&, const std::string& session_id)>;

// Identifiers are drawn at random on every run; compare everything else.
Archive normalized(Archive a) {
  // The argument is a copy, so the caller keeps the real ids, which the commands still need.
  a.profileId.clear();
  if (a.current) a.current->sessionId.clear();
  for (auto& r : a.history) r.sessionId.clear();
  for (auto& s : a.settlements) s.settlementId.clear(), s.sessionId.clear(), s.profileId.clear();
  for (auto& e : a.dailyLedger) e.profileId.clear();
  return a;
}

// One simulated machine with its own disk, clock, store and sessions. The members refer to one
// another, so fs and clock must be declared before store, and store before sessions. The files are
// put in place by the constructor body, after all the members have been built.
struct World {
  explicit World(const Files& files) {
    for (const auto& [name, content] : files) fs.put_durable(kFolder + "/" + name, content);
  }
  Result<Archive> load() {
    // A new store sees what is on the file system, not anything the used store might hold in
    // memory.
    Store fresh(fs, kFolder);
    return fresh.read_snapshot();
  }
  FaultFileSystem fs;
  FakeClock clock{kT0};
  Store store{fs, kFolder};
  Sessions sessions{store, clock};
};

Files prepare(const Setup& setup) {
  World w({});
  setup(w.sessions, w.clock);
  w.fs.restore_power();  // keep only what is durable
  Files files;
  for (const auto& f : kFiles) {
    // Files that do not exist are left out of the map, so their absence is reproduced too.
    if (auto c = w.fs.content(kFolder + "/" + f)) files[f] = *c;
  }
  return files;
}

struct Scenario {
  const char* name;
  Setup setup;
  Command command;
  // Edits the prepared files once, before both the clean run and the interrupted ones.
  std::function<void(Files&)> damage = nullptr;
};

// A failed ASSERT leaves only this function, and the macros require it to return void; the caller
// carries on.
void start_running(Sessions& s, FakeClock& c) {
  ASSERT_TRUE(s.restore());
  auto session = s.start("work", 600);
  ASSERT_TRUE(session);
  c.advance(20'000);
  ASSERT_TRUE(s.checkpoint(session->sessionId));
  c.advance(10'000);
}
void start_paused(Sessions& s, FakeClock& c) {
  start_running(s, c);
  auto a = s.restore();  // pauses it for recovery
  ASSERT_TRUE(a);
  c.advance(5'000);
}
void finished_one(Sessions& s, FakeClock& c) {
  start_running(s, c);
  // Another 600 seconds take the session past its 600-second target before it is finalised.
  c.advance(600'000);
  ASSERT_TRUE(s.finalize(s.restore()->current->sessionId, "stopped"));
}

std::vector<Scenario> scenarios() {
  auto restore = [](Sessions& s, const std::string&) { return s.restore().ok(); };
  return {
      {"restore, no files", [](Sessions&, FakeClock&) {}, restore},
      {"restore, main copy only", [](Sessions& s, FakeClock&) { ASSERT_TRUE(s.restore()); }, restore},
      {"restore, running session", start_running, restore},
      {"restore, damaged main copy", start_running, restore,
       [](Files& f) { f["state.json"] = f["state.json"].substr(0, 40); }},
      {"restore, stale temporary files", start_running, restore,
       [](Files& f) { f["state.tmp.json"] = "{", f["state.backup.tmp.json"] = "junk"; }},
      {"start", finished_one, [](Sessions& s, const std::string&) { return s.start("game", 900).ok(); }},
      {"pause", start_running, [](Sessions& s, const std::string& id) { return s.pause(id).ok(); }},
      {"resume", start_paused, [](Sessions& s, const std::string& id) { return s.resume(id).ok(); }},
      {"checkpoint", start_running, [](Sessions& s, const std::string& id) { return s.checkpoint(id).ok(); }},
      {"finalize completed", start_running,
       [](Sessions& s, const std::string& id) { return s.finalize(id, "completed").ok(); }},
      {"finalize interrupted", start_paused,
       [](Sessions& s, const std::string& id) { return s.finalize(id, "interrupted").ok(); }},
      {"exit checkpoint", start_running, [](Sessions& s, const std::string&) { return s.exit_checkpoint().ok(); }},
  };
}

// A clean run first records the states before and after the command and the list of its steps.
// Each step is then hit twice, once by a failure and once by a power loss, in a new World built
// from the same files.
TEST(PowerLoss, EveryStepOfEveryChangeLeavesTheBeforeOrTheAfterState) {
  std::set<std::string> kinds;
  int runs = 0;
  for (const auto& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    Files files = prepare(sc.setup);
    if (sc.damage) sc.damage(files);

    World clean(files);
    auto before = clean.load();
    ASSERT_TRUE(before) << before.error();
    const std::string id = before->current ? before->current->sessionId : "";
    // The load above may have logged steps of its own, which must not count as steps of the
    // command.
    clean.fs.clear_log();
    ASSERT_TRUE(sc.command(clean.sessions, id));
    // Taken before the next load for the same reason.
    const auto steps = clean.fs.log();
    auto after = clean.load();
    ASSERT_TRUE(after);
    // If the command changed nothing, the comparison below would prove nothing.
    ASSERT_NE(normalized(*before), normalized(*after));

    std::cout << "[injection points] " << sc.name << ":";
    for (size_t i = 0; i < steps.size(); ++i) {
      std::cout << (i ? ", " : " ") << i + 1 << " " << steps[i];
      // The kind is the text up to the first space, or the whole entry if it has none.
      kinds.insert(steps[i].substr(0, steps[i].find(' ')));
    }
    std::cout << "\n";

    // Goes one past the last step, so the command also runs to its end. With power loss, that
    // round checks that a finished change is durable. For 10 steps this makes 11 rounds of 2 runs.
    for (int n = 1; n <= static_cast<int>(steps.size()) + 1; ++n) {
      for (bool power : {false, true}) {
        SCOPED_TRACE((power ? "power lost before step " : "failure at step ") + std::to_string(n));
        World w(files);
        if (power) w.fs.arm_power_loss(n);
        else w.fs.arm_failure(n);
        const bool answered = sc.command(w.sessions, id);
        if (power) w.fs.restore_power();
        else w.fs.disarm();
        auto loaded = w.load();
        ASSERT_TRUE(loaded) << loaded.error();
        const Archive got = normalized(*loaded);
        if (answered) {
          EXPECT_EQ(got, normalized(*after));
        } else {
          // A command can fail after its change has already taken hold, so either state is
          // accepted.
          EXPECT_TRUE(got == normalized(*before) || got == normalized(*after));
        }
        // Whatever happened, the store keeps working from here.
        ASSERT_TRUE(w.sessions.exit_checkpoint());
        auto next = w.load();
        ASSERT_TRUE(next) << next.error();
        // Shows that the new checkpoint was really saved and not just answered with success.
        EXPECT_TRUE(next->cleanExit);
        ++runs;
      }
    }
  }
  // Every kind of step the save protocol makes was interrupted somewhere.
  for (const char* kind : {"create_dirs", "write", "sync", "exists", "read", "copy", "rename", "sync_dir"}) {
    // Fails if a kind of step no longer occurs in any scenario, which would quietly narrow what
    // this test covers.
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
  std::cout << "[injection points] " << runs << " interrupted runs\n";
}

}  // namespace
}  // namespace lumo::companionship
