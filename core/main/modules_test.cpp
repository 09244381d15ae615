// The program's module list against the command table, and a module added by a test.
#include "core/main/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/app/shell.h"
#include "core/host/fake/fake_host.h"
#include "core/main/fake_module/fake_module.h"
#include "core/module/catalog.h"
#include "core/search/register.h"

namespace lumo {
namespace {

// Modules read their folders from HOME and the XDG variables: point them at a
// scratch folder so a test never touches the real ones.
class ScratchHome {
 public:
  ScratchHome() {
    path_ = std::filesystem::temp_directory_path() / ("lumo-modules-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
      ::setenv(v, (path_ / v).c_str(), 1);
    }
  }
  ~ScratchHome() {
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path path_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(ModuleList, EveryCommandOfTheTableHasExactlyOneBody) {
  ScratchHome home;
  FakeHost host;
  Shell shell(host);
  for (auto& m : app_modules(host)) ASSERT_TRUE(shell.add_module(std::move(m)).ok());
  for (std::string_view name : kCommandNames) EXPECT_NE(shell.commands().find(name), nullptr) << name;
  // add_module refuses a second body, so equal counts mean one body each.
  EXPECT_EQ(shell.commands().size(), std::size(kCommandNames));
}

TEST(ModuleList, AModuleWithANameTakenOrUnknownIsRefusedWhole) {
  ScratchHome home;
  FakeHost host;
  Shell shell(host);
  ASSERT_TRUE(shell.add_module(search_module(host)).ok());
  const std::size_t before = shell.commands().size();

  auto twice = shell.add_module(search_module(host));
  ASSERT_FALSE(twice.ok());
  EXPECT_NE(twice.error().find("two bodies"), std::string::npos) << twice.error();

  // A module of the wider catalog is unknown to the application's.
  Module unknown = fake::module(Emitter(host, fake::catalog()));
  unknown.commands.push_back({"get_autostart", {}, RunMode::Inline, [](const Json&) -> Result<Json> { return 1; }});
  auto refused = shell.add_module(std::move(unknown));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("fake_ping"), std::string::npos) << refused.error();
  EXPECT_EQ(shell.commands().size(), before) << "nothing of a refused module is kept";
}

TEST(ModuleList, AModuleFromItsOwnFolderPlugsIn) {
  ScratchHome home;
  FakeHost host;
  host.monitors_ = {Monitor{"M", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
  Shell shell(host, fake::catalog());
  auto modules = app_modules(host);
  modules.push_back(fake::module(Emitter(host, fake::catalog())));
  for (auto& m : modules) ASSERT_TRUE(shell.add_module(std::move(m)).ok());
  ASSERT_TRUE(host.run(Shell::declared_windows(), shell.callbacks()).ok());

  std::optional<Result<Json>> answer;
  host.callbacks.on_page_message("search", Json{{"kind", "invoke"}, {"cmd", "fake_ping"}, {"args", {{"text", "hi"}}}},
                                 [&](Result<Json> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(answer->value(), "pong: hi");
  auto events = host.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "fake-pinged");
  EXPECT_EQ(events[0].payload, "hi");

  // Its arguments are decoded like every other command's.
  answer.reset();
  host.callbacks.on_page_message("main", Json{{"kind", "invoke"}, {"cmd", "fake_ping"}, {"args", {{"text", 5}}}},
                                 [&](Result<Json> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_NE(answer->error().find("text"), std::string::npos);
  // And the application's own commands still answer beside it.
  answer.reset();
  host.callbacks.on_page_message("main", Json{{"kind", "invoke"}, {"cmd", "accessory_editing_enabled"}},
                                 [&](Result<Json> r) { answer.emplace(std::move(r)); });
  EXPECT_EQ(answer->value(), false);
}

}  // namespace
}  // namespace lumo
