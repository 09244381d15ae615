/*
 * Checks the naming rules of unique_download_path() against a made-up set of taken paths, so no
 * real files are needed.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

TEST(Downloads, NameIsKeptPlainAndMadeUniqueBeforeTheExtension) {
  // Both the plain backup name and its " (1)" form are taken, which forces a second round to "
  // (2)". "download" is taken too, so the fallback name is numbered as well.
  const std::set<std::string> taken = {
      "/d/lumo-backup-1.json", "/d/lumo-backup-1 (1).json", "/d/notes", "/d/.hidden", "/d/download",
  };
  auto exists = [&](const std::string& p) { return taken.contains(p); };
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"lumo-backup-2.json", "/d/lumo-backup-2.json"},
      {"lumo-backup-1.json", "/d/lumo-backup-1 (2).json"},
      {"notes", "/d/notes (1)"},
      {".hidden", "/d/.hidden (1)"},
      {"../../etc/passwd", "/d/passwd"},
      {"..", "/d/download (1)"},
      {"", "/d/download (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(unique_download_path("/d", c.name, exists), c.path) << c.name;
}

}  // namespace
}  // namespace lumo::gtkhost
