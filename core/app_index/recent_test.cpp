/*
 * Exercises the recent list through the real file system: each test builds a temporary folder,
 * calls record_launch to rewrite recent.json there, and checks the result through read_recent or
 * the raw file text. Between them the tests cover order and the size limit, malformed content, a
 * FIFO in place of the file, and a folder that cannot be created.
 */
#include "core/app_index/recent.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app_index/test_support.h"

namespace lumo::app_index {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test_support::TempTree;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_text(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(RecentList, LaunchMovesToFrontAndKeepsEight) {
  TempTree tree;
  const std::string dir = tree.path("cache/app-icons-v1");  // created by the first write
  for (const char* p : {"Z", "X", "Y"}) record_launch(dir, p);
  EXPECT_THAT(read_recent(dir), ElementsAre("Y", "X", "Z"));
  record_launch(dir, "X");
  EXPECT_THAT(read_recent(dir), ElementsAre("X", "Y", "Z"));
  EXPECT_EQ(file_text(dir + "/recent.json"), R"(["X","Y","Z"])");

  // Three entries plus five make exactly eight, so Z is still last; p9 then pushes Z out, and the
  // later "x" pushes out Y.
  for (const char* p : {"p4", "p5", "p6", "p7", "p8"}) record_launch(dir, p);
  EXPECT_EQ(read_recent(dir).size(), 8u);
  record_launch(dir, "p9");
  EXPECT_THAT(read_recent(dir), ElementsAre("p9", "p8", "p7", "p6", "p5", "p4", "X", "Y"));
  // Comparison is exact: a different letter case is another path.
  record_launch(dir, "x");
  EXPECT_EQ(read_recent(dir).front(), "x");
  EXPECT_EQ(read_recent(dir)[7], "X");
}

TEST(RecentList, MalformedFileReadsAsEmptyAndIsReplaced) {
  TempTree tree;
  const std::string dir = tree.mkdir("c");
  // One non-string element discards the whole list, so the "a" before the 2 is lost too.
  for (const char* text : {"", "garbage", R"({"a":1})", R"(["a",2])", R"("a")", "[\"a\""}) {
    tree.write("c/recent.json", text);
    EXPECT_THAT(read_recent(dir), ElementsAre()) << text;
  }
  record_launch(dir, "new");
  EXPECT_EQ(file_text(dir + "/recent.json"), R"(["new"])");
  EXPECT_THAT(read_recent(tree.path("missing")), ElementsAre());
}

TEST(RecentList, AFifoInItsPlaceNeitherBlocksReadingNorWriting) {
  TempTree tree;
  const std::string dir = tree.mkdir("c"), file = dir + "/recent.json";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Starts non-empty so that an empty result proves read_recent returned and was assigned.
  std::vector<std::string> got = {"unset"};
  EXPECT_TRUE(test_support::finishes_within(std::chrono::seconds(5), {file}, [&] { got = read_recent(dir); }));
  EXPECT_THAT(got, ElementsAre());
  EXPECT_TRUE(test_support::finishes_within(std::chrono::seconds(5), {file}, [&] { record_launch(dir, "a"); }));
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(file_text(file), R"(["a"])");
}

TEST(RecentList, UnwritableFolderIsIgnored) {
  TempTree tree;
  tree.write("file", "x");
  record_launch(tree.path("file/sub"), "a");  // parent is a file: nothing to do, no crash
  EXPECT_THAT(read_recent(tree.path("file/sub")), ElementsAre());
}

}  // namespace
}  // namespace lumo::app_index
