/*
 * Checks how a store loads, saves and commits an archive, on a real temporary folder through the
 * RealStoreTest fixture and on a FaultFileSystem in the other tests. Fixture saves go through
 * StoreWriter, which skips the commit's revision step, so a test picks the exact revision it puts
 * on disk. Comparing the files with serialize_archive() output then shows which revision sits in
 * the main copy and which in the backup. Loading and writing need a Lock taken from the same
 * store, while read_snapshot() is called without one.
 */
#include "core/companionship/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <stdexcept>

#include "core/companionship/archive_json.h"
#include "core/companionship/test_support.h"
#include "core/platform/fault_file_system.h"

namespace lumo::companionship {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The fixed profileId makes two archives of the same revision serialize to the same text, which
// the file comparisons rely on.
Archive with_revision(std::uint64_t revision) {
  Archive a;
  a.profileId = "profile";
  a.revision = revision;
  return a;
}

// Member order matters: folder is built from dir, and the store from folder. Destruction runs
// backwards, so the store is gone before the temporary folder is removed.
class RealStoreTest : public ::testing::Test {
 protected:
  std::string file(std::string_view name) const { return folder + "/" + std::string(name); }
  Result<Archive> load() {
    auto l = store.lock();
    return store.load(*l);
  }
  Status save(const Archive& a) {
    auto l = store.lock();
    return testing::StoreWriter::write(store, *l, a);
  }

  TempDir dir;
  // The parent folders do not exist either, so the first save has to create the whole path.
  std::string folder = dir.path() + "/data/app/" + std::string(kArchiveFolderName);
  std::vector<std::string> events;
  Store store{os_file_system(), folder, [this](std::string_view e, const Json& p) {
                events.push_back(std::string(e) + ":" + p.dump());
              }};
};

TEST_F(RealStoreTest, MissingFolderLoadsFreshAndWritesNothing) {
  auto a = load();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->revision, 0u);
  EXPECT_FALSE(a->profileId.empty());
  // stat() must fail here: loading may not create the folder as a side effect.
  struct stat st {};
  EXPECT_NE(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(RealStoreTest, SavesCreateFolderThenRotateTheBackup) {
  ASSERT_TRUE(save(with_revision(1)));
  EXPECT_EQ(read_text(file(kMainFile)), serialize_archive(with_revision(1)));
  // read_text() gives nullopt for a file it cannot open, so false means there is no backup: the
  // first save had no earlier main copy to rotate.
  EXPECT_FALSE(read_text(file(kBackupFile)));
  ASSERT_TRUE(save(with_revision(2)));
  EXPECT_EQ(read_text(file(kMainFile)), serialize_archive(with_revision(2)));
  EXPECT_EQ(read_text(file(kBackupFile)), serialize_archive(with_revision(1)));
  EXPECT_FALSE(read_text(file(kTempFile)));
  EXPECT_FALSE(read_text(file(kBackupTempFile)));
  EXPECT_EQ(events, (std::vector<std::string>{"companionship-updated:null", "companionship-updated:null"}));
}

// A commit writes revision + 1; at the largest revision, or when the write fails, it
// writes nothing and leaves the caller's revision as it was.
TEST_F(RealStoreTest, CommitRaisesTheRevisionByOneOrLeavesEverythingAsItWas) {
  Archive a = with_revision(7);
  {
    // The inner block releases the lock before the test goes on.
    auto l = store.lock();
    ASSERT_TRUE(store.commit(*l, a));
  }
  EXPECT_EQ(a.revision, 8u);
  EXPECT_EQ(read_text(file(kMainFile)), serialize_archive(with_revision(8)));

  // One more than this value would wrap round to 0, so the commit has to refuse it.
  Archive at_max = with_revision(std::numeric_limits<std::uint64_t>::max());
  {
    auto l = store.lock();
    EXPECT_EQ(store.commit(*l, at_max).error(), kRevisionOverflowText);
  }
  EXPECT_EQ(at_max.revision, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read_text(file(kMainFile)), serialize_archive(with_revision(8)));
  // The one event is from the first commit; the refused one announced nothing.
  EXPECT_EQ(events.size(), 1u);

  FaultFileSystem fs;
  Store unresolved(fs, Err{"no folder"});
  auto l = unresolved.lock();
  EXPECT_EQ(unresolved.commit(*l, a).error(), "no folder");
  EXPECT_EQ(a.revision, 8u);
}

TEST_F(RealStoreTest, TruncatedMainIsServedFromBackupAndNeverRotatedOverIt) {
  ASSERT_TRUE(save(with_revision(1)));
  ASSERT_TRUE(save(with_revision(2)));
  std::string main = *read_text(file(kMainFile));
  // Half of the text no longer parses. The main copy held revision 2, so the intact backup answers
  // with revision 1.
  write_text(file(kMainFile), main.substr(0, main.size() / 2));

  auto a = load();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->revision, 1u);

  // Rotating the damaged main copy here would destroy the only good one, so the backup must still
  // hold revision 1 afterwards.
  ASSERT_TRUE(save(with_revision(2)));
  EXPECT_EQ(read_text(file(kMainFile)), serialize_archive(with_revision(2)));
  EXPECT_EQ(read_text(file(kBackupFile)), serialize_archive(with_revision(1)));
}

TEST_F(RealStoreTest, MainCopyReplacedOnDiskIsReadAgain) {
  ASSERT_TRUE(save(with_revision(1)));
  ASSERT_TRUE(load());
  // Changes the file behind the store's back, after a load that could have left revision 1
  // remembered.
  write_text(file(kMainFile), serialize_archive(with_revision(7)));
  auto a = load();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->revision, 7u);
  ASSERT_TRUE(save(with_revision(8)));
  // The rotated copy is what was on disk, revision 7, not the revision 1 this store last wrote.
  EXPECT_EQ(read_text(file(kBackupFile)), serialize_archive(with_revision(7)));
}

TEST_F(RealStoreTest, BothCopiesDamagedGiveTheDamageMessageQuotingBoth) {
  ASSERT_TRUE(save(with_revision(1)));
  write_text(file(kMainFile), "{}");
  write_text(file(kBackupFile), "{\"schemaVersion\":1,");
  auto a = load();
  ASSERT_FALSE(a);
  // The expected texts come from the parser itself, so the test pins the wrapping and the order of
  // the two copies. The two inputs fail differently, so swapped messages would show.
  auto main_error = parse_archive("{}").error();
  auto backup_error = parse_archive("{\"schemaVersion\":1,").error();
  EXPECT_EQ(a.error(), "陪伴存档损坏；正式文件：" + main_error + "；备份文件：" + backup_error + "。已禁止覆盖。");
  EXPECT_EQ(main_error, "missing field `schemaVersion`");
}

// Callers tell a damaged archive from a failing disk by the kind, not the text.
TEST(StoreErrors, LoadFailuresSayWhetherTheArchiveIsDamagedOrTheDiskFailed) {
  FaultFileSystem fs;
  Store store(fs, std::string("/data/companionship-production"));
  ASSERT_TRUE(store.with_lock([&](Store::Lock& l) -> Status {
    Archive a = with_revision(0);
    return store.commit(l, a);
  }));
  EXPECT_EQ(parse_archive("{\"schemaVersion\":1,").error_kind(), ErrorKind::kDamaged);

  fs.arm_failure(2);  // load: exists, then the read of the main copy fails
  auto unreadable = store.read_snapshot();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error_kind(), ErrorKind::kIo);
  // Disarmed first, so that the two writes below go through.
  fs.disarm();

  ASSERT_TRUE(fs.write_file("/data/companionship-production/state.json", "{}"));
  ASSERT_TRUE(fs.write_file("/data/companionship-production/state.backup.json", "[]"));
  auto damaged = store.read_snapshot();
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error_kind(), ErrorKind::kDamaged);
}

TEST_F(RealStoreTest, MissingMainWithGoodBackupLoadsTheBackup) {
  ASSERT_TRUE(save(with_revision(1)));
  ASSERT_TRUE(save(with_revision(2)));
  ASSERT_EQ(::unlink(file(kMainFile).c_str()), 0);
  auto a = load();
  ASSERT_TRUE(a) << a.error();
  // Revision 1 tells the backup from a fresh archive, which would have revision 0.
  EXPECT_EQ(a->revision, 1u);
}

TEST_F(RealStoreTest, UnwritableFolderFailsWithTheSystemText) {
  ASSERT_TRUE(save(with_revision(1)));
  // Mode 0500 still lets the folder be read and entered, but no file can be created or renamed in
  // it.
  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  // The result is kept and checked only after the mode is restored: a failed ASSERT or the skip
  // returns at once, and the cleanup could not empty a read-only folder.
  auto s = save(with_revision(2));
  ::chmod(folder.c_str(), 0700);
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Permission denied (os error 13)");
  EXPECT_EQ(load()->revision, 1u);
}

// Covers both ways an exception can meet a held lock: thrown inside with_lock(), which turns it
// into an error status, and unwinding past a Lock held by the caller.
TEST(StoreLock, ExceptionInsideAHoldPoisonsTheLockForGood) {
  FaultFileSystem fs;
  Store store(fs, std::string("/a"));
  Status first = store.with_lock([](Store::Lock&) -> Status { throw std::runtime_error("boom"); });
  ASSERT_FALSE(first);
  EXPECT_NE(first.error().find("boom"), std::string::npos);
  EXPECT_EQ(store.lock().error(), kPoisonedLockText);
  EXPECT_EQ(store.read_snapshot().error(), kPoisonedLockText);

  // A second store is needed because the first is already poisoned.
  Store other(fs, std::string("/b"));
  try {
    auto held = other.lock();
    throw std::runtime_error("unwinding through a hold");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(other.lock().error(), kPoisonedLockText);
}

TEST(StoreFolder, UnresolvedFolderFailsEveryOperation) {
  FaultFileSystem fs;
  // Construction accepts the error in place of a folder; it comes back when the store is used.
  Store store(fs, Err{"cannot resolve XDG_DATA_HOME: HOME is not set"});
  EXPECT_EQ(store.read_snapshot().error(), "cannot resolve XDG_DATA_HOME: HOME is not set");
}

}  // namespace
}  // namespace lumo::companionship
