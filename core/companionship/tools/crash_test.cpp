// Kills the crash storm with SIGKILL at random instants, again and again, and after
// every kill checks the archive on disk: it loads, its revision never goes
// backwards and covers every acknowledged command, every acknowledged session is
// still there (current or finished) and every acknowledged finalize is in the
// history exactly once.
//
// Usage: companionship_crash_test <storm binary> <kills> [seed]
// Exit status 0 when every check held.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/companionship/archive_json.h"
#include "core/companionship/store.h"

using namespace lumo;
using namespace lumo::companionship;

namespace {

// Any value above zero ends the kill loop and makes the exit status 1.
int failures = 0;
// Counts and prints a failure but does not leave the caller, so code that cannot go on after a
// failed check must break out itself. The message has to start with a string literal, because it
// is joined to the prefix at compile time; its arguments are evaluated only on failure.
#define CHECK(cond, ...)                              \
  do {                                                \
    if (!(cond)) {                                    \
      ++failures;                                     \
      std::fprintf(stderr, "[crash-test] FAILED: " __VA_ARGS__); \
      std::fprintf(stderr, "\n");                     \
    }                                                 \
  } while (0)

// Starts the storm with its stdout on a pipe, kills it after delay_us and returns what it had
// printed. Lines written before the kill stay in the pipe, so they can be read after the process
// is dead.
std::string run_and_kill(const char* storm, const std::string& folder, std::uint64_t seed, int delay_us) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::string s = std::to_string(seed);
    execl(storm, storm, folder.c_str(), s.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl() fails. _exit() skips the stdio buffers copied from the parent, and
    // status 127 is reported below as a storm that exited by itself.
    _exit(127);
  }
  // The parent's write end must be closed, or the read loop below would never see end of file.
  close(fds[1]);
  std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  kill(pid, SIGKILL);
  int status = 0;
  // Once this returns the storm is dead, so the caller can inspect an archive that it no longer
  // changes.
  waitpid(pid, &status, 0);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // The storm loops until killed, so a normal exit means a usage error, a failed load or a failed
  // execl().
  if (WIFEXITED(status)) {
    ++failures;
    std::fprintf(stderr, "[crash-test] FAILED: the storm exited by itself with status %d\n", WEXITSTATUS(status));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <storm binary> <kills> [seed]\n", argv[0]);
    return 2;
  }
  const char* storm = argv[1];
  const int kills = std::atoi(argv[2]);
  // The seed is printed at the end; passing it again repeats the delays and storm seeds, though
  // not the exact instant at which a kill lands.
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::random_device{}();
  std::mt19937_64 rng(seed);

  char tmpl[] = "/tmp/lumo-crash-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string folder = root + "/" + std::string(kArchiveFolderName);
  Store store(os_file_system(), folder);

  // These carry over from kill to kill, so a session acknowledged in an early round is still
  // looked for in the last one.
  std::uint64_t last_revision = 0;
  std::set<std::string> started, finalized;
  long acknowledged = 0, main_unparsable = 0;
  const auto t0 = std::chrono::steady_clock::now();

  for (int i = 0; i < kills && failures == 0; ++i) {
    // Mostly mid-command kills; now and then a very early or a longer run.
    int delay_us = static_cast<int>(rng() % 250'000);
    // About one run in ten gets less than 3 ms instead of up to 250 ms.
    if (rng() % 10 == 0) delay_us = static_cast<int>(rng() % 3'000);
    std::string out = run_and_kill(storm, folder, rng(), delay_us);

    std::uint64_t acked_revision = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::uint64_t rev = 0;
      std::string op, id;
      // The storm prints "-" for an empty id, so a whole line has three fields.
      if (!(fields >> rev >> op >> id)) {
        CHECK(false, "kill %d: unreadable acknowledgement '%s'", i, line.c_str());
        continue;
      }
      ++acknowledged;
      acked_revision = std::max(acked_revision, rev);
      if (op == "start") started.insert(id);
      if (op == "finalize") finalized.insert(id);
    }

    auto archive = store.read_snapshot();
    CHECK(archive.ok(), "kill %d: archive does not load: %s", i, archive.ok() ? "" : archive.error().c_str());
    // CHECK does not leave the loop, and the archive is dereferenced below.
    if (!archive) break;
    // Looks at the main copy alone. An unparsable one is counted, not failed, since the snapshot
    // above did load.
    if (auto main = os_file_system().read_file(folder + "/state.json"); main && !parse_archive(*main)) {
      ++main_unparsable;
    }
    CHECK(archive->revision >= last_revision, "kill %d: revision went back from %llu to %llu", i,
          (unsigned long long)last_revision, (unsigned long long)archive->revision);
    // The disk may be ahead: a kill between the write and its acknowledgement leaves, say,
    // revision 42 on disk with 41 acknowledged. Only falling behind is a loss.
    CHECK(archive->revision >= acked_revision, "kill %d: acknowledged revision %llu lost (disk has %llu)", i,
          (unsigned long long)acked_revision, (unsigned long long)archive->revision);
    last_revision = archive->revision;

    std::map<std::string, int> in_history;
    for (const auto& r : archive->history) ++in_history[r.sessionId];
    for (const auto& [id, n] : in_history) CHECK(n == 1, "kill %d: session %s finalized %d times", i, id.c_str(), n);
    // Either place will do, because a finalize may have reached the disk without being
    // acknowledged.
    for (const auto& id : started) {
      bool present = in_history.count(id) || (archive->current && archive->current->sessionId == id);
      CHECK(present, "kill %d: acknowledged session %s is gone", i, id.c_str());
    }
    for (const auto& id : finalized) CHECK(in_history.count(id), "kill %d: acknowledged finalize of %s is gone", i, id.c_str());
  }

  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "[crash-test] seed %llu: %d kills, %ld acknowledged commands, %zu sessions started, %zu finalized, final "
      "revision %llu, main copy unparsable after %ld kills, %.1f s, %s\n",
      (unsigned long long)seed, kills, acknowledged, started.size(), finalized.size(), (unsigned long long)last_revision,
      main_unparsable, secs, failures == 0 ? "all checks held" : "FAILED");

  // FTW_DEPTH visits the contents before their folder, so each folder is empty when remove()
  // reaches it; FTW_PHYS keeps the walk from following symbolic links.
  nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
  return failures == 0 ? 0 : 1;
}
