/*
 * Checks reading and replacing whole files against a real temporary directory: what is accepted,
 * what is refused, and with which error text or kind. Every test gets a directory of its own, made
 * before it runs and deleted with its content afterwards, so FIFOs, links and folders can be
 * created under short names. The last test sets the reader for outside files beside
 * os_file_system() and a FaultFileSystem, since callers branch on the same error kinds from them.
 */
#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/platform/fault_file_system.h"
#include "core/platform/file_system.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique suffix over the six X characters in place, so it needs a
    // modifiable buffer.
    std::string tmpl = (fs::temp_directory_path() / "lumo-regular-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return dir + "/" + name; }
  std::string write(const char* name, const std::string& text) const {
    // The stream is a temporary: the file is flushed and closed at the end of this statement,
    // before a reader gets the path.
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string dir;
};

TEST_F(RegularFileTest, ReadsOnlyRegularFilesWithinTheLimitAndNeverBlocks) {
  const std::string small = write("small", "hello");
  write("big", std::string(2048, 'x'));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  fs::create_symlink(small, path("link"));
  struct Case {
    std::string path;
    RegularFileLimits limits;
    const char* expected;  // content, or nullptr for a refusal
  };
  // The limit is inclusive: the five bytes of "hello" pass a limit of 5, while 2048 bytes fail one
  // of 2047.
  const Case cases[] = {
      {small, {1024}, "hello"},
      {small, {5}, "hello"},
      {path("big"), {2047}, nullptr},
      // Opening a FIFO for reading would wait for a writer; it is refused at once.
      {path("fifo"), {1024}, nullptr},
      {"/dev/zero", {1024}, nullptr},
      {path("folder"), {1024}, nullptr},
      {path("link"), {1024}, "hello"},
      {path("link"), {1024, /*follow_links=*/false}, nullptr},
      {path("missing"), {1024}, nullptr},
  };
  for (const auto& c : cases) {
    auto got = read_regular_file(c.path, c.limits);
    if (c.expected) {
      ASSERT_TRUE(got) << c.path << ": " << got.error();
      EXPECT_EQ(*got, c.expected) << c.path;
    } else {
      EXPECT_FALSE(got) << c.path;
    }
  }
  EXPECT_EQ(read_regular_file(path("fifo"), {1024}).error(), "not a regular file");
  EXPECT_EQ(read_regular_file(path("big"), {10}).error(), "file too large");
}

TEST_F(RegularFileTest, ReusedBufferHoldsExactlyTheNewContent) {
  // Starts out longer than the file, so leftover # characters would show if the string were not
  // cut to the new content.
  std::string buf(4096, '#');
  ASSERT_TRUE(read_regular_file_into(write("small", "hello"), {1024}, buf).ok());
  EXPECT_EQ(buf, "hello");
  ASSERT_TRUE(read_regular_file_into(write("empty", ""), {1024}, buf).ok());
  EXPECT_EQ(buf, "");
  // Files that say they are empty and are not (as under /proc) are read to their end.
  ASSERT_TRUE(read_regular_file_into("/proc/self/status", {1 << 16}, buf).ok());
  EXPECT_EQ(buf.rfind("Name:", 0), 0u);
  EXPECT_GT(buf.size(), 100u);
  EXPECT_EQ(read_regular_file_into("/proc/self/status", {10}, buf).error(), "file too large");
}

TEST_F(RegularFileTest, NewFileReplacesWhateverHadTheName) {
  const std::string target = write("target", "keep me");
  fs::create_symlink(target, path("link"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const char* name : {"link", "fifo", "plain"}) {
    // Only the third round targets this file; there it supplies the existing regular file that has
    // to be replaced.
    write("plain", "old");
    ASSERT_TRUE(write_new_file(path(name), "fresh")) << name;
    // symlink_status does not follow links, so a link left in place would fail here even though
    // its target is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(name)))) << name;
    EXPECT_EQ(*read_regular_file(path(name), {100}), "fresh") << name;
  }
  EXPECT_EQ(*read_regular_file(target, {100}), "keep me") << "the link's target is untouched";
  EXPECT_FALSE(write_new_file(path("nowhere/x"), "x"));
}

// The file readers say what kind of failure they met; callers branch on that.
TEST_F(RegularFileTest, FailuresCarryTheirKind) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  ::mkdir(path("folder").c_str(), 0700);
  // The readers run while this array is initialised, so the FIFO and the folder must exist by now.
  const struct {
    const char* what;
    Result<std::string> r;
    ErrorKind kind;
  } cases[] = {
      {"missing, durable reader", os_file_system().read_file(path("missing")), ErrorKind::kNotFound},
      {"a folder, durable reader", os_file_system().read_file(path("folder")), ErrorKind::kIo},
      {"missing, outside reader", read_regular_file(path("missing"), {100}), ErrorKind::kNotFound},
      {"a FIFO, outside reader", read_regular_file(path("fifo"), {100}), ErrorKind::kOther},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.r.ok()) << c.what;
    EXPECT_EQ(c.r.error_kind(), c.kind) << c.what << ": " << c.r.error();
  }
  FaultFileSystem fault;
  fault.arm_failure(1);
  // The first read uses up the armed failure; the second gets past it and finds no such file.
  EXPECT_EQ(fault.read_file("/x").error_kind(), ErrorKind::kIo);
  EXPECT_EQ(fault.read_file("/x").error_kind(), ErrorKind::kNotFound);
}

}  // namespace
}  // namespace lumo
