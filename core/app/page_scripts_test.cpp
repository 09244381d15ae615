/*
 * Compares the scripts built into the program with the page sources on disk, so an embedded copy
 * that has drifted from its source fails here. The sources are read at run time from the tree that
 * LUMO_SOURCE_DIR points to.
 */
#include "core/app/page_scripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace lumo {
namespace {

std::string page_source(const std::string& name) {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "LUMO_SOURCE_DIR names the source tree";
  std::ifstream in(std::string(root ? root : ".") + "/pages/shared/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageScripts, HostBridgeIsThePageSourceWithTheAutomationFlagFilledIn) {
  const std::string source = page_source("host_bridge.js");
  const std::string placeholder = "automation: __AUTOMATION__,";
  // The replace below relies on this: a missing placeholder would give it npos as a position, and
  // std::string::replace throws on that.
  ASSERT_NE(source.find(placeholder), std::string::npos);
  for (bool automation : {false, true}) {
    std::string expected = source;
    expected.replace(expected.find(placeholder), placeholder.size(),
                     automation ? "automation: true," : "automation: false,");
    EXPECT_EQ(host_bridge_script(automation), expected) << "automation " << automation;
  }
}

TEST(PageScripts, LinkOpenerIsThePageSource) {
  EXPECT_EQ(link_opener_script(), page_source("link_opener.js"));
}

}  // namespace
}  // namespace lumo
