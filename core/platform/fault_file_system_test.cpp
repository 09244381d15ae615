/*
 * Checks the two ways the in-memory file system can fail: a power cut, which must leave just the
 * synced content and names, and a single injected failure, which must change nothing yet show in
 * the log.
 */
#include "core/platform/fault_file_system.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(FaultFileSystem, PowerLossKeepsOnlySyncedContentAndNames) {
  FaultFileSystem fs;
  ASSERT_TRUE(fs.create_dirs("/d"));
  fs.put_durable("/d/old", "old");
  ASSERT_TRUE(fs.write_file("/d/old", "rewritten, never synced"));
  ASSERT_TRUE(fs.write_file("/d/synced", "synced"));
  ASSERT_TRUE(fs.sync_file("/d/synced"));
  ASSERT_TRUE(fs.write_file("/d/a", "a"));
  ASSERT_TRUE(fs.sync_file("/d/a"));
  ASSERT_TRUE(fs.sync_dir("/d"));
  ASSERT_TRUE(fs.rename("/d/a", "/d/b"));  // not made durable
  ASSERT_TRUE(fs.copy_file("/d/synced", "/d/c"));  // content durable, name not

  // Arming restarts the count, so the write below is step 1 and already finds the power off.
  fs.arm_power_loss(1);
  EXPECT_FALSE(fs.write_file("/d/x", "x"));
  EXPECT_TRUE(fs.powered_off());
  fs.restore_power();

  EXPECT_EQ(fs.content("/d/old"), "old");
  EXPECT_EQ(fs.content("/d/synced"), "synced");
  // The rename came after sync_dir(), so the durable list still has a and not b.
  EXPECT_EQ(fs.content("/d/a"), "a");
  EXPECT_EQ(fs.content("/d/b"), std::nullopt);
  EXPECT_EQ(fs.content("/d/c"), std::nullopt);
  EXPECT_EQ(fs.content("/d/x"), std::nullopt);
}

TEST(FaultFileSystem, InjectedFailureHasNoEffectAndIsLogged) {
  FaultFileSystem fs;
  ASSERT_TRUE(fs.create_dirs("/d"));
  fs.arm_failure(2);
  EXPECT_TRUE(fs.write_file("/d/f", "1"));
  EXPECT_EQ(fs.rename("/d/f", "/d/g").error(), FaultFileSystem::kInjectedError);
  EXPECT_TRUE(fs.stat("/d/f"));
  EXPECT_FALSE(fs.stat("/d/g"));
  EXPECT_EQ(fs.log(), (std::vector<std::string>{"write f", "rename f -> g", "stat f", "stat g"}));
}

}  // namespace
}  // namespace lumo
