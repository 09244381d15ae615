/*
 * Runs the launch and index commands through a registry and a fake host, against entries written
 * to a temporary tree, and tests the path rule on its own with fixed folders. The environment
 * points at that tree, so the user's own programs and cache stay out of it. A launch is proved by
 * a file that the started program creates, a refusal by the captured log, the unchanged recent
 * list and the absence of that file. Commands answer before their work is done, so tests call
 * settle() on the host before they look at results.
 */
#include "core/app_index/launch.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/module/command_registry.h"
#include "core/app_index/recent.h"
#include "core/app_index/register.h"
#include "core/app_index/test_support.h"
#include "core/host/fake/fake_host.h"
#include "core/platform/app_launch.h"

namespace lumo::app_index {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test_support::ScopedEnv;
using test_support::TempTree;

// Polls for up to 5 seconds (500 rounds of 10 ms), since the started program is a process of its
// own and settling the host does not wait for it.
bool wait_for_file(const std::string& p) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CACHE_HOME", tree.path("cache"));
    env.set("XDG_DATA_HOME", tree.path("data"));
    env.set("XDG_DATA_DIRS", tree.path("system"));
    env.set("HOME", tree.path("home"));
    // Has to be the folder the module derives from XDG_CACHE_HOME, or the tests would read a
    // different recent list from the one the commands write.
    cache = tree.path("cache/app.lumo.Lumo/app-icons-v1");
    // Set before marker_entry() is called below, which builds the Exec line from it.
    marker = tree.path("launched marker");
    // Exec arguments are quoted per the desktop-entry rules; the path has a space on purpose.
    app = tree.write("system/applications/marker.desktop", marker_entry());
    // An earlier record lets a test tell a list that gained an entry in front from one that was
    // left alone.
    record_launch(cache, "older");
    ASSERT_TRUE(registry.add_all(app_index_module(host).commands));
  }

  // Calls the command body directly on the test's thread. The name must be registered, as the
  // result of find() is used at once.
  Result<Json> call(const char* name, Json args) { return registry.find(name)->body(args); }
  std::string marker_entry() const {
    return "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch \"" + marker + "\"\n";
  }

  TempTree tree;
  ScopedEnv env;
  std::string cache, marker, app;
  // Declared before the registry and so destroyed after it: the registered commands were made with
  // a reference to this host.
  FakeHost host;
  CommandRegistry registry;
};

TEST_F(LaunchTest, StartsTheEntryAndRecordsIt) {
  auto r = call("launch_app", {{"path", app}});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());
  host.settle();
  EXPECT_TRUE(wait_for_file(marker));
  // The newest launch comes first.
  EXPECT_THAT(read_recent(cache), ElementsAre(app, "older"));
}

TEST_F(LaunchTest, FailuresAreLoggedAndLeaveRecentAlone) {
  struct Case {
    std::string path;
    const char* log;
  };
  // Has no Exec line, so it passes the folder and file checks and fails only in the launcher. Its
  // row therefore expects just the fixed prefix, not the launcher's own wording.
  const std::string broken = tree.write("system/applications/broken.desktop", "[Desktop Entry]\nType=Application\nName=B\n");
  // Entries a page must not have run: anywhere outside the indexed folders, or not a
  // file that can be read without waiting.
  const std::string outside = tree.write("elsewhere/marker.desktop", marker_entry());
  const std::string fifo = tree.path("system/applications/fifo.desktop");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The rows fail at different stages: a missing file at stat(), whose message has no prefix, the
  // broken entry in the launcher, the FIFO at the file type check. The ".." row names the existing
  // file outside the folders, yet is refused on its text alone.
  const Case cases[] = {
      {tree.path("system/applications/missing.desktop"), "[search] launch failed: No such file or directory"},
      {broken, "[search] launch failed: 无法通过桌面启动应用："},
      {outside, "[search] launch failed: 无法通过桌面启动应用：路径不在应用索引的文件夹中"},
      {tree.path("system/applications/../../elsewhere/marker.desktop"),
       "[search] launch failed: 无法通过桌面启动应用：路径不在应用索引的文件夹中"},
      {fifo, "[search] launch failed: 无法通过桌面启动应用：不是普通文件"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto r = call("launch_app", {{"path", c.path}});
    // Must happen while stderr is still captured, because a launcher failure is logged from the
    // dispatched task.
    host.settle();
    std::string err = ::testing::internal::GetCapturedStderr();
    // The caller sees success and null even for a refused path; the log is the only sign of
    // failure.
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is_null());
    EXPECT_THAT(err, HasSubstr(c.log)) << c.path;
  }
  EXPECT_THAT(read_recent(cache), ElementsAre("older"));
  // Gives a program started by mistake time to create the marker before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(LaunchTest, RecentPathsAndHiddenEntriesOfIndexedFoldersStayLaunchable) {
  // A favourite whose entry the index no longer lists, and a path launched before.
  const std::string hidden = tree.write("system/applications/hidden.desktop", marker_entry() + "NoDisplay=true\n");
  // A separate marker shows that both entries ran, not one of them twice.
  const std::string second = tree.path("second marker");
  const std::string earlier = tree.write("elsewhere/earlier.desktop",
                                         "[Desktop Entry]\nType=Application\nName=E\nExec=touch \"" + second + "\"\n");
  // This entry lies outside the scanned folders, so the record is what makes it launchable.
  record_launch(cache, earlier);
  for (const auto& path : {hidden, earlier}) ASSERT_TRUE(call("launch_app", {{"path", path}}).ok());
  host.settle();
  EXPECT_TRUE(wait_for_file(marker));
  EXPECT_TRUE(wait_for_file(second));
}

TEST_F(LaunchTest, ProgramsGetTheEnvironmentThisProgramWasStartedWith) {
  env.set("GDK_BACKEND", std::nullopt);
  env.set("LUMO_SWITCH", "on");
  env.set("DESKTOP_STARTUP_ID", "the id of our own launch");
  env.set("USER_CHOICE", "kept");
  // The order matters: values set above belong to the remembered environment, those set below are
  // later changes that must not reach a launched program.
  remember_start_environment();
  env.set("GDK_BACKEND", "x11");  // as the program forces it for itself
  env.set("USER_CHOICE", "changed by the program");
  const std::string out = tree.path("env");
  // The output is written under a temporary name and then renamed, so wait_for_file() cannot find
  // a half-written list.
  const std::string probe = tree.write("system/applications/env.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Env\nExec=sh -c \"env > '" + out +
                                           ".part' && mv '" + out + ".part' '" + out + "'\"\n");
  ASSERT_TRUE(call("launch_app", {{"path", probe}}).ok());
  host.settle();
  ASSERT_TRUE(wait_for_file(out));
  std::ifstream in(out);
  std::vector<std::string> names;
  std::string line, choice;
  while (std::getline(in, line)) {
    names.push_back(line.substr(0, line.find('=')));
    if (line.starts_with("USER_CHOICE=")) choice = line;
  }
  EXPECT_EQ(choice, "USER_CHOICE=kept");
  // LUMO_SWITCH and DESKTOP_STARTUP_ID were set at the time of the snapshot and must still be left
  // out; GDK_BACKEND was unset then, so its later value must not appear.
  for (const auto& name : names) {
    EXPECT_FALSE(name.starts_with("LUMO_")) << name;
    EXPECT_NE(name, "GDK_BACKEND");
    EXPECT_NE(name, "DESKTOP_STARTUP_ID");
  }
}

TEST(Launchable, OnlyDesktopFilesInsideTheScannedFoldersAndRecentPaths) {
  ScanRoots roots;
  roots.app_dirs = {"/home/u/.local/share/applications", "/usr/share/applications/"};
  roots.desktop_dir = "/home/u/Desktop";
  roots.packaged_dirs = {"/var/lib/flatpak/exports/share/applications"};
  const std::vector<std::string> recent = {"/opt/tool/run.sh"};
  // The second application folder is given with a trailing slash, which must make no difference.
  // The refused rows include sibling folders that share a root's prefix, a relative path, and a
  // recent path with a slash added, since recent paths must match exactly.
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"/usr/share/applications/org.example.App.desktop", true},
      {"/usr/share/applications/kde/org.example.App.desktop", true},
      {"/home/u/.local/share/applications/x.DESKTOP", true},
      {"/home/u/Desktop/x.desktop", true},
      {"/var/lib/flatpak/exports/share/applications/org.example.Y.desktop", true},
      {"/opt/tool/run.sh", true},
      {"/tmp/evil.desktop", false},
      {"/usr/share/applications/../../../tmp/evil.desktop", false},
      {"/usr/share/applications/./x.desktop", false},
      {"/usr/share/applications//x.desktop", false},
      {"/usr/share/applications-evil/x.desktop", false},
      {"/home/u/Desktop2/x.desktop", false},
      {"/usr/share/applications/x.sh", false},
      {"/usr/share/applications/.desktop/", false},
      {"usr/share/applications/x.desktop", false},
      {"/opt/tool/run.sh/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_launchable(c.path, roots, recent), c.ok) << c.path;
  // The system sees the path only up to a NUL: here, a file that is no desktop entry.
  static constexpr char kCut[] = "/usr/share/applications/notes\0.desktop";
  // The size minus one drops the closing terminator but keeps the NUL inside. The full string ends
  // in ".desktop" and lies in a scanned folder, so only the NUL check refuses it.
  EXPECT_FALSE(is_launchable(std::string(kCut, sizeof kCut - 1), roots, recent));
}

TEST_F(LaunchTest, IndexCommandAnswersTheListing) {
  env.set("XDG_DATA_HOME", tree.path("data"));
  // Replaces the system folder from SetUp, whose marker entry would otherwise be listed too and
  // break the count of one.
  env.set("XDG_DATA_DIRS", tree.path("none"));
  env.set("HOME", tree.path("home"));
  tree.write("data/applications/a.desktop", test_support::entry("Alpha"));
  auto r = call("index_apps", Json::object());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0]["name"], "Alpha");
  EXPECT_EQ((*r)[0]["path"], tree.path("data/applications/a.desktop"));
}

}  // namespace
}  // namespace lumo::app_index
