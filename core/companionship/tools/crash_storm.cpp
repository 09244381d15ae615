// Runs ledger commands against a real archive folder until it is killed, printing
// one line per command that answered success: "<revision> <command> <sessionId>",
// where revision is the archive's revision right after that command. The crash
// test (crash_test.cpp) kills it at random instants and checks what survived.
//
// Usage: companionship_crash_storm <archive folder> <seed>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/companionship/sessions.h"

using namespace lumo;
using namespace lumo::companionship;

namespace {

// Unbuffered, one write per line, so a kill never leaves a line half-acknowledged
// in a buffer: a line is either fully out or not at all.
void ack(std::uint64_t revision, const char* op, const std::string& id) {
  std::string line = std::to_string(revision) + " " + op + " " + (id.empty() ? "-" : id) + "\n";
  ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <archive folder> <seed>\n", argv[0]);
    return 2;
  }
  Store store(os_file_system(), std::string(argv[1]));
  Sessions sessions(store, system_clock());
  std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
  auto revision = [&] { return store.read_snapshot()->revision; };

  if (auto r = sessions.restore()) ack(revision(), "restore", r->current ? r->current->sessionId : "");
  else std::fprintf(stderr, "[storm] restore: %s\n", r.error().c_str());

  for (;;) {
    auto snap = store.read_snapshot();
    if (!snap) {
      std::fprintf(stderr, "[storm] load: %s\n", snap.error().c_str());
      return 1;
    }
    const std::string id = snap->current ? snap->current->sessionId : "";
    const int pick = static_cast<int>(rng() % 10);
    if (id.empty()) {
      auto s = sessions.start(kActivityIds[rng() % kActivityIds.size()], 300 + rng() % 600);
      if (s) ack(revision(), "start", s->sessionId);
    } else if (pick < 3) {
      if (sessions.checkpoint(id)) ack(revision(), "checkpoint", id);
    } else if (pick < 5) {
      if (sessions.pause(id)) ack(revision(), "pause", id);
    } else if (pick < 7) {
      if (sessions.resume(id)) ack(revision(), "resume", id);
    } else if (pick < 8) {
      if (sessions.exit_checkpoint()) ack(revision(), "exit", id);
    } else if (pick < 9) {
      if (auto r = sessions.restore()) ack(revision(), "restore", id);
    } else {
      auto f = sessions.finalize(id, kEndReasons[rng() % kEndReasons.size()]);
      if (f && !f->replayed) ack(revision(), "finalize", id);
    }
  }
}
