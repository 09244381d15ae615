#include "core/app_index/launch.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/module/command_registry.h"
#include "core/app_index/recent.h"
#include "core/app_index/register.h"
#include "core/app_index/test_support.h"
#include "core/host/fake/fake_host.h"

namespace lumo::app_index {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test_support::ScopedEnv;
using test_support::TempTree;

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
    cache = tree.path("cache/app.lumo.Lumo/app-icons-v1");
    marker = tree.path("launched marker");
    // Exec arguments are quoted per the desktop-entry rules; the path has a space on purpose.
    app = tree.write("apps/marker.desktop",
                     "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch \"" + marker + "\"\n");
    record_launch(cache, "older");
    ASSERT_TRUE(registry.add_all(app_index_module(host).commands));
  }

  Result<Json> call(const char* name, Json args) { return registry.find(name)->body(args); }

  TempTree tree;
  ScopedEnv env;
  std::string cache, marker, app;
  FakeHost host;
  CommandRegistry registry;
};

TEST_F(LaunchTest, StartsTheEntryAndRecordsIt) {
  auto r = call("launch_app", {{"path", app}});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());
  host.wait_tasks();
  EXPECT_TRUE(wait_for_file(marker));
  EXPECT_THAT(read_recent(cache), ElementsAre(app, "older"));
}

TEST_F(LaunchTest, FailuresAreLoggedAndLeaveRecentAlone) {
  struct Case {
    std::string path;
    const char* log;
  };
  const std::string broken = tree.write("apps/broken.desktop", "[Desktop Entry]\nType=Application\nName=B\n");
  const Case cases[] = {
      {tree.path("apps/missing.desktop"), "[search] launch failed: No such file or directory"},
      {broken, "[search] launch failed: 无法通过桌面启动应用："},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto r = call("launch_app", {{"path", c.path}});
    host.wait_tasks();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is_null());
    EXPECT_THAT(err, HasSubstr(c.log));
  }
  EXPECT_THAT(read_recent(cache), ElementsAre("older"));
}

TEST_F(LaunchTest, IndexCommandAnswersTheListing) {
  env.set("XDG_DATA_HOME", tree.path("data"));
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
