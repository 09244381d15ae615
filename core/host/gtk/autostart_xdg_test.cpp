/*
 * Runs the autostart service against a real but temporary config folder, so the user's own entries
 * are not touched. The fixture points XDG_CONFIG_HOME at that folder, and the tests then go
 * through enable(), is_enabled() and disable() or write an entry by hand to see how it is read.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/lumo-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    root_ = dir_template;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // Must match the id given to service_ below plus ".desktop", or the tests would look at
    // another file than the service does.
    entry_ = root_ / "config" / "autostart" / "app.lumo.Test.desktop";
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  void write_entry(const std::string& body) {
    fs::create_directories(entry_.parent_path());
    std::ofstream(entry_) << body;
  }
  std::string read_entry() {
    std::ostringstream s;
    s << std::ifstream(entry_).rdbuf();
    return s.str();
  }
  // The service's answer; a read error fails the test and counts as off.
  bool enabled() {
    auto r = service_->is_enabled();
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() && *r;
  }
  fs::path root_, entry_;
  // Built before SetUp() sets the variable. That works because the service asks for the config
  // folder on each call and not in its constructor.
  std::unique_ptr<AutostartService> service_ = make_xdg_autostart("app.lumo.Test");
};

TEST_F(XdgAutostartTest, EnableWritesThisProgramAndDisableRemovesTheEntry) {
  EXPECT_EQ(enabled(), false);  // no entry yet
  ASSERT_TRUE(service_->enable().ok());
  EXPECT_EQ(enabled(), true);
  EXPECT_NE(read_entry().find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\""), std::string::npos)
      << read_entry();
  ASSERT_TRUE(service_->disable().ok());
  EXPECT_FALSE(fs::exists(entry_));
  EXPECT_EQ(enabled(), false);
}

TEST_F(XdgAutostartTest, AnEntryWhoseProgramIsGoneReadsAsOffAndTheNextEnableRewritesIt) {
  // A program name with the characters the entry must escape, once present and once gone.
  const fs::path present = root_ / "bin dir" / "lu$mo\\x";
  fs::create_directories(present.parent_path());
  std::ofstream(present) << "#!/bin/sh\n";
  // The execute bit matters: is_enabled() checks the program with X_OK, so a file that merely
  // exists would read as off.
  fs::permissions(present, fs::perms::owner_all);
  // In the entry this reads lu\\$mo\\\\x. Undoing the key file's escapes leaves lu\$mo\\x, and
  // undoing the quoting gives lu$mo\x.
  const std::string quoted_present = "\"" + (root_ / "bin dir").string() + "/lu\\\\$mo\\\\\\\\x\"";

  struct Case {
    const char* what;
    std::string exec;
    bool enabled;
  };
  // The bare command is cut at its first space, which drops --flag. "lumo" has no leading slash,
  // so no file is checked and the entry counts as on.
  const Case cases[] = {
      {"quoted program that exists", quoted_present, true},
      {"quoted program that was removed", "\"/nonexistent/lumo dir/lumo\"", false},
      {"bare program that was removed", "/nonexistent/lumo --flag", false},
      {"program looked up in PATH", "lumo", true},
  };
  for (const auto& c : cases) {
    write_entry("[Desktop Entry]\nType=Application\nName=Lumo\nExec=" + c.exec + "\n");
    EXPECT_EQ(enabled(), c.enabled) << c.what;
  }

  // The program here exists and can be run, so only the Hidden line can turn the answer to off.
  write_entry("[Desktop Entry]\nType=Application\nName=Lumo\nExec=" + quoted_present + "\nHidden=true\n");
  EXPECT_EQ(enabled(), false) << "hidden entry";

  write_entry("[Desktop Entry]\nType=Application\nName=Lumo\nExec=\"/nonexistent/lumo\"\n");
  ASSERT_TRUE(service_->enable().ok());
  EXPECT_EQ(enabled(), true);
  EXPECT_EQ(read_entry().find("/nonexistent"), std::string::npos) << read_entry();
}

}  // namespace
}  // namespace lumo::gtkhost
