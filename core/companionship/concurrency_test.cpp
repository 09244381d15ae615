// Eight threads issue mixed ledger commands against one store on the real file
// system: changes serialise on the store lock, so the revision rises by exactly the
// number of committed changes and no session is finalised twice.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "core/companionship/sessions.h"
#include "core/companionship/test_support.h"

namespace lumo::companionship {
namespace {

TEST(Concurrency, RevisionCountsExactlyTheCommittedChanges) {
  testing::TempDir dir;
  Store store(os_file_system(), dir.path() + "/" + std::string(kArchiveFolderName));
  FakeClock clock(1'780'000'000'000);
  Sessions sessions(store, clock);
  ASSERT_TRUE(sessions.restore());
  const std::uint64_t start_revision = store.read_snapshot()->revision;

  constexpr int kThreads = 8, kCommandsPerThread = 24;
  std::atomic<std::uint64_t> committed{0}, finalized{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < kCommandsPerThread; ++i) {
        clock.advance(1 + rng() % 30'000);
        auto snap = store.read_snapshot();
        ASSERT_TRUE(snap) << snap.error();
        const std::string id = snap->current ? snap->current->sessionId : "none";
        bool ok = false;
        switch (rng() % 7) {
          case 0: ok = sessions.start("work", 300).ok(); break;
          case 1: ok = sessions.pause(id).ok(); break;
          case 2: ok = sessions.resume(id).ok(); break;
          case 3: ok = sessions.checkpoint(id).ok(); break;
          case 4: ok = sessions.restore().ok(); break;
          case 5: ok = sessions.exit_checkpoint().ok(); break;
          case 6: {
            auto f = sessions.finalize(id, "completed");
            ok = f && !f->replayed;  // a replay commits nothing
            if (ok) ++finalized;
            break;
          }
        }
        ++(ok ? committed : refused);
      }
    });
  }
  for (auto& th : threads) th.join();

  Archive end = *store.read_snapshot();
  EXPECT_EQ(end.revision, start_revision + committed.load());
  EXPECT_EQ(end.history.size(), finalized.load());
  std::map<std::string, int> seen;
  for (const auto& r : end.history) EXPECT_EQ(++seen[r.sessionId], 1) << r.sessionId;
  // The mix must have exercised both outcomes for the count to mean anything.
  EXPECT_GT(committed.load(), 50u);
  EXPECT_GT(refused.load(), 0u);
}

}  // namespace
}  // namespace lumo::companionship
