/*
 * Runs the whole scan against a temporary tree: the fixture points HOME and the XDG variables into
 * it, each test writes desktop entries, and scan() or names() then reads the environment and walks
 * the folders. Files and variables must therefore be in place before the scan call, which sees
 * them afresh each time. The tests cover root discovery, filtering, localisation, duplicates,
 * order, links, FIFOs and unreadable folders, and a last one checks the JSON form without the
 * fixture.
 */
#include "core/app_index/scan.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app_index/test_support.h"

namespace lumo::app_index {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using test_support::entry;
using test_support::ScopedEnv;
using test_support::TempTree;

// A home with a user applications folder, two system data folders, a desktop folder
// and a packaged exports folder, wired through the XDG variables.
class ScanTest : public ::testing::Test {
 protected:
  // Sets up what the scan reads from the environment, so results do not depend on the user running
  // the test. The variables that could outrank LANG are removed, which lets a test choose the
  // locale through LANG alone. The current desktop has two names, so an entry limited to GNOME
  // matches through the second.
  void SetUp() override {
    env.set("HOME", tree.path("home"));
    env.set("XDG_DATA_HOME", tree.path("home/.local/share"));
    env.set("XDG_DATA_DIRS", tree.path("sys1") + ":" + tree.path("sys2"));
    env.set("XDG_CONFIG_HOME", tree.path("home/.config"));
    env.set("XDG_CURRENT_DESKTOP", "X-Test:GNOME");
    for (const char* k : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.set(k, std::nullopt);
    env.set("LANG", "en_US.UTF-8");
    tree.mkdir("home/Desktop");
  }

  // from_environment always adds the system-wide Flatpak and Snap folders, so packaged_dirs is
  // replaced; otherwise programs installed on the test machine would appear in the listing.
  std::vector<AppEntry> scan() {
    ScanRoots roots = ScanRoots::from_environment();
    roots.packaged_dirs = {tree.path("packaged")};
    return scan_apps(roots, EntryEnv::from_environment());
  }
  // Keeps the order of the listing, so an ElementsAre check on the result also checks the sort.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : scan()) out.push_back(e.name);
    return out;
  }
  // Gives a path relative to the tree, as tree.write takes it; wrap it in tree.path where an
  // absolute path is needed.
  std::string user(const std::string& rel) { return "home/.local/share/applications/" + rel; }

  TempTree tree;
  ScopedEnv env;
};

TEST_F(ScanTest, RootsComeFromTheXdgVariables) {
  tree.write("home/.config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  ScanRoots r = ScanRoots::from_environment();
  // user("") ends in a slash, while the scanned root is built by appending "/applications", so the
  // last character is cut off before comparing.
  EXPECT_THAT(r.app_dirs, ElementsAre(tree.path(user("")).substr(0, tree.path(user("")).size() - 1),
                                      tree.path("sys1/applications"), tree.path("sys2/applications")));
  EXPECT_EQ(r.desktop_dir, tree.path("home/Schreibtisch"));
  EXPECT_EQ(r.packaged_dirs.front(), tree.path("home/.local/share/flatpak/exports/share/applications"));

  // A desktop folder set to the home folder itself means "no desktop".
  tree.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
  // "$HOME/" expands to the home path plus a slash; the trailing slash is stripped, the result
  // equals home, and the folder is cleared.
  EXPECT_EQ(ScanRoots::from_environment().desktop_dir, "");
  env.set("XDG_CONFIG_HOME", tree.path("nowhere"));
  // With no user-dirs.dirs to read, the fallback is Desktop below the home folder.
  EXPECT_EQ(ScanRoots::from_environment().desktop_dir, tree.path("home/Desktop"));
}

TEST_F(ScanTest, ListsOnlyLaunchableEntries) {
  struct Case {
    std::string rel, text;
    const char* listed_as;  // nullptr = left out
  };
  // A real file with execute permission, for the case whose TryExec is an absolute path.
  const std::string tool = tree.write("bin/tool", "#!/bin/sh\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // Exclusion words are searched in the lower-cased path plus "/" plus name, so "Setup.EXE" is
  // caught by its name and inner.desktop only by its folder, "Repair Tools". The same search
  // covers the temporary root's own path, which must not contain such a word. The extension is
  // taken from the last path component and needs something before the dot: "sub/.desktop" and
  // "odd.desktop.d/entry" both fail. The name in wide.desktop is wrapped in U+3000, which the trim
  // removes as Unicode white space.
  const Case cases[] = {
      {user("plain.desktop"), entry("Plain"), "Plain"},
      {user("upper.DESKTOP"), entry("Upper"), "Upper"},
      {user("spaces.desktop"), entry("  Notepad \\s"), "Notepad"},
      {user("wide.desktop"), entry("\xE3\x80\x80宽\xE3\x80\x80"), "宽"},
      {user("link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\n", nullptr},
      {user("nodisplay.desktop"), entry("NoDisp", "NoDisplay=true\n"), nullptr},
      {user("hidden.desktop"), entry("Hid", "Hidden=true\n"), nullptr},
      {user("tryexec-missing.desktop"), entry("TryMissing", "TryExec=lumo-no-such-program\n"), nullptr},
      {user("tryexec-abs.desktop"), entry("TryAbs", "TryExec=" + tool + "\n"), "TryAbs"},
      {user("tryexec-path.desktop"), entry("TryPath", "TryExec=sh\n"), "TryPath"},
      {user("only-kde.desktop"), entry("OnlyKde", "OnlyShowIn=KDE;\n"), nullptr},
      {user("only-gnome.desktop"), entry("OnlyGnome", "OnlyShowIn=KDE;GNOME;\n"), "OnlyGnome"},
      {user("not-gnome.desktop"), entry("NotGnome", "NotShowIn=GNOME;\n"), nullptr},
      {user("uninstall.desktop"), entry("Uninstall Foo"), nullptr},
      {user("setup.desktop"), entry("Setup.EXE"), nullptr},
      {user("Repair Tools/inner.desktop"), entry("Inner"), nullptr},
      {user("deep/REPAIR/x/inner2.desktop"), entry("Inner2"), nullptr},
      {user("deep/ok/nested.desktop"), entry("Nested"), "Nested"},
      {user("notes.txt"), entry("Text"), nullptr},
      {user("sub/.desktop"), entry("DotOnly"), nullptr},
      {user("odd.desktop.d/entry"), entry("DirDot"), nullptr},
      {user("site.url"), entry("Url"), nullptr},
      {user("blank.desktop"), entry("   "), nullptr},
      {user("no-group.desktop"), "Type=Application\nName=Loose\n", nullptr},
      {user("bad-utf8.desktop"), entry("Bad\xFF"), nullptr},
      {user("action.desktop"), "[Desktop Entry]\nType=Application\nExec=a\n[Desktop Action new]\nName=Action\n",
       nullptr},
      {"home/Desktop/desk.desktop", entry("OnDesktop"), "OnDesktop"},
      {"home/Desktop/script.sh", "#!/bin/sh\n", nullptr},
  };
  std::vector<std::string> expected;
  // All cases share one tree and one scan, so each listed name must be unique; a repeated one
  // would be dropped as a duplicate. The listing is sorted by name and the table is not, hence the
  // unordered comparison.
  for (const auto& c : cases) {
    tree.write(c.rel, c.text);
    if (c.listed_as) expected.push_back(c.listed_as);
  }
  EXPECT_THAT(names(), UnorderedElementsAreArray(expected));
}

TEST_F(ScanTest, LocalisedNameFollowsTheLocale) {
  tree.write(user("ed.desktop"),
             "[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh]=编辑器\nName[zh_CN]=文本编辑器\n"
             "Name[de]=Texteditor\n");
  struct Case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // zh_CN has its own translation, while zh_TW has none and falls back to plain zh. In the last
  // case LANGUAGE outranks LANG: there is no French name, so the German one is taken although LANG
  // asks for Chinese.
  const Case cases[] = {
      {nullptr, "zh_CN.UTF-8", "文本编辑器"},
      {nullptr, "zh_TW.UTF-8", "编辑器"},
      {nullptr, "de_DE.UTF-8@euro", "Texteditor"},
      {nullptr, "C", "Text Editor"},
      {"fr:de", "zh_CN.UTF-8", "Texteditor"},
  };
  for (const auto& c : cases) {
    env.set("LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt);
    env.set("LANG", c.lang);
    EXPECT_THAT(names(), ElementsAre(c.expected)) << c.lang;
  }
  // The encoding is dropped, and the candidates run from most to least specific, with the modifier
  // tried before the plain form at both levels.
  EXPECT_THAT(locale_candidates(nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin"),
              ElementsAre("sr_RS@latin", "sr_RS", "sr@latin", "sr"));
}

// The file names under the three applications folders give different desktop-file ids, so it is
// the name check that drops the later editors, not the id check. The user's folder is walked first
// and its copy wins. Both spellings of Éclair survive because only ASCII letters are folded, which
// makes three entries in all.
TEST_F(ScanTest, NamesCollideAcrossRootsAndLetterCaseFirstWins) {
  const std::string mine = tree.write(user("editor.desktop"), entry("Editor"));
  tree.write("sys1/applications/other-editor.desktop", entry("EDITOR"));
  tree.write("sys2/applications/x.desktop", entry("editor"));
  tree.write("home/Desktop/editor.desktop", entry("Editor"));
  // Non-ASCII letters are compared exactly.
  tree.write("sys1/applications/e1.desktop", entry("Éclair"));
  tree.write("sys2/applications/e2.desktop", entry("éclair"));
  auto list = scan();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Editor");
  EXPECT_EQ(list[0].path, mine);
  EXPECT_EQ(list[0].id, mine);
  EXPECT_EQ(list[0].kind, "app");
}

// An id is claimed before its file is read, so even an entry that ends up unlisted blocks the same
// id in later roots. Recording ids only for kept entries would bring "Gone System" back.
TEST_F(ScanTest, EarlierDesktopIdHidesLaterOnes) {
  // The user's Hidden copy removes the system program, as the desktop's menus do.
  tree.write(user("gone.desktop"), entry("Gone", "Hidden=true\n"));
  tree.write("sys1/applications/gone.desktop", entry("Gone System"));
  // Ids include sub-folders: sys2's kde/tool.desktop is "kde-tool", hidden by sys1's kde-tool.desktop.
  tree.write("sys1/applications/kde-tool.desktop", entry("Tool A"));
  tree.write("sys2/applications/kde/tool.desktop", entry("Tool B"));
  EXPECT_THAT(names(), ElementsAre("Tool A"));
}

TEST_F(ScanTest, PackagedEntriesAreKeptByPathNotName) {
  tree.write("packaged/org.example.Shared.desktop", entry("Shared"));
  tree.write("packaged/org.example.Viewer.desktop", entry("Viewer"));
  tree.write("packaged/org.example.Hidden.desktop", entry("HiddenPkg", "NoDisplay=true\n"));
  tree.write("packaged/org.example.Uninstaller.desktop", entry("Uninstaller"));
  // Takes the name "viewer" before the data folder is walked, so the packaged Viewer is dropped
  // there as a file. Its path is then not among the kept ones, and the packaged pass lists it.
  tree.write(user("viewer.desktop"), entry("Viewer"));
  // The packaged folder is also a data folder: those files are already listed as files.
  env.set("XDG_DATA_DIRS", tree.path("sys1") + ":" + tree.path("pkgdata"));
  std::filesystem::create_directories(tree.path("pkgdata"));
  std::filesystem::create_directory_symlink(tree.path("packaged"), tree.path("pkgdata/applications"));
  ScanRoots roots = ScanRoots::from_environment();
  // Must be spelled the same as the data folder's path: duplicates are found by comparing path
  // text, so naming the link's target here would list Shared twice.
  roots.packaged_dirs = {tree.path("pkgdata/applications")};
  auto list = scan_apps(roots, EntryEnv::from_environment());

  const std::string pkg = tree.path("pkgdata/applications/");
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
  for (auto& e : list) got.emplace_back(e.name, e.kind, e.id, e.path);
  // Shared was already kept as a file, so the packaged pass skips its path. Uninstaller appears
  // because the exclusion words apply to file entries only. The two Viewers have equal sort keys,
  // and the stable sort leaves the file entry, kept first, in front.
  EXPECT_THAT(got, ElementsAre(
                       std::tuple("Shared", "app", pkg + "org.example.Shared.desktop", pkg + "org.example.Shared.desktop"),
                       std::tuple("Uninstaller", "store_app", "org.example.Uninstaller",
                                  pkg + "org.example.Uninstaller.desktop"),
                       std::tuple("Viewer", "app", tree.path(user("viewer.desktop")), tree.path(user("viewer.desktop"))),
                       std::tuple("Viewer", "store_app", "org.example.Viewer", pkg + "org.example.Viewer.desktop")));
}

TEST_F(ScanTest, SortsByLowerCasedBytes) {
  for (const char* n : {"b", "中文", "a2", "A", "Zed", "_x"}) tree.write(user(std::string("n") + n + ".desktop"), entry(n));
  // Keys are lower-cased first: '_' (0x5F) comes before 'a' (0x61), "a" before its extension "a2",
  // and "zed" after "b". Sorting the names as written would put "A" and "Zed" ahead of "_x". Bytes
  // of non-ASCII text compare as unsigned, so the Chinese name comes last.
  EXPECT_THAT(names(), ElementsAre("_x", "A", "a2", "b", "Zed", "中文"));
}

TEST_F(ScanTest, FollowsFolderLinksAndSurvivesCycles) {
  tree.write("elsewhere/far.desktop", entry("Far"));
  tree.write(user("sub/near.desktop"), entry("Near"));
  std::filesystem::create_directory_symlink(tree.path("elsewhere"), tree.path(user("sub/far-link")));
  // Points back at the root being walked, whose device and inode are already recorded, so the walk
  // returns at once.
  std::filesystem::create_directory_symlink(tree.path("home/.local/share/applications"), tree.path(user("sub/loop")));
  // A link that cannot be resolved is handed on as a file; it has the right extension and is
  // dropped only when reading fails.
  std::filesystem::create_symlink(tree.path("missing"), tree.path(user("broken.desktop")));
  EXPECT_THAT(names(), ElementsAre("Far", "Near"));
}

TEST_F(ScanTest, EachRealFolderIsWalkedOnce) {
  // A chain of folders, each linking twice to the next: 2^3 routes to one file.
  namespace fs = std::filesystem;
  // Each pass links to a folder that does not exist until the next pass, or for d3 until the write
  // below; the links resolve by the time of the scan.
  for (int i = 0; i < 3; ++i) {
    tree.mkdir("packaged/d" + std::to_string(i));
    for (const char* l : {"a", "b"})
      fs::create_directory_symlink(tree.path("packaged/d" + std::to_string(i + 1)),
                                   tree.path("packaged/d" + std::to_string(i) + "/" + l));
  }
  tree.write("packaged/d3/org.example.Deep.desktop", entry("Deep"));
  // Packaged entries are told apart by path, so each route walked would list one more.
  auto list = scan();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Deep");
  // Only the end of the path is fixed: the route kept depends on the order in which readdir
  // returns the folders.
  EXPECT_TRUE(list[0].path.ends_with("/org.example.Deep.desktop")) << list[0].path;
}

TEST_F(ScanTest, FifosAndOtherNonFilesAreSkippedWithoutWaiting) {
  namespace fs = std::filesystem;
  tree.write(user("plain.desktop"), entry("Plain"));
  tree.write("home/Desktop/desk.desktop", entry("OnDesktop"));
  tree.mkdir("home/.config");
  const std::vector<std::string> fifos = {tree.path(user("fifo.desktop")), tree.path("home/.config/user-dirs.dirs"),
                                          tree.path("packaged/org.example.Fifo.desktop")};
  // mkfifo does not create parent folders, so this one has to exist first.
  tree.mkdir("packaged");
  for (const auto& f : fifos) ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
  fs::create_symlink(fifos[0], tree.path("home/Desktop/fifo-link.desktop"));
  // The padding alone is as large as the size limit, so the entry around it takes the file over.
  tree.write("sys1/applications/huge.desktop", entry("Huge", std::string(1 << 20, '#')));
  std::vector<std::string> got;
  // Opening a FIFO for reading normally waits for a writer, hence the time limit. It also covers
  // reading user-dirs.dirs, itself a FIFO here; OnDesktop in the result shows that the default
  // desktop folder was used instead.
  EXPECT_TRUE(test_support::finishes_within(std::chrono::seconds(5), fifos, [&] { got = names(); }));
  EXPECT_THAT(got, ElementsAre("OnDesktop", "Plain"));
}

TEST_F(ScanTest, UnreadableFolderOnlyLeavesItsEntriesOut) {
  tree.write(user("open/a.desktop"), entry("Readable"));
  tree.write(user("locked/b.desktop"), entry("Locked"));
  namespace fs = std::filesystem;
  // Opens the temporary root to other users, since the scan may run below under a different
  // file-system id and must still get through to the readable folder.
  fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(tree.path(user("locked")), fs::perms::none);
  // Root reads anything; act as an ordinary user for the file-system checks.
  const bool as_root = ::geteuid() == 0;
  // On Linux, moving the file-system uid away from 0 also drops the capabilities that bypass
  // permission checks, and moving it back restores them. The change applies to the calling thread
  // only, so the scan has to run on this thread.
  if (as_root) ::setfsgid(65534), ::setfsuid(65534);
  auto got = names();
  // Put back before the assertion, so that a failure cannot leave the thread under the other id.
  if (as_root) ::setfsuid(0), ::setfsgid(0);
  EXPECT_THAT(got, ElementsAre("Readable"));
}

TEST(AppEntryJson, WireFormat) {
  std::vector<AppEntry> list = {{"/a/b\xFF.desktop", "Bee", "/a/b\xFF.desktop", "app"}};
  // scan_apps does this conversion itself; the entry here is built by hand, and dump() with its
  // default settings throws on invalid UTF-8.
  list[0].path = list[0].id = utf8_lossy(list[0].path);
  Json j = to_json(list);
  // The whole text is compared, so the order of the keys counts as well as their values. The
  // single byte 0xFF has become the three bytes of U+FFFD.
  EXPECT_EQ(j.dump(), "[{\"id\":\"/a/b\xEF\xBF\xBD.desktop\",\"name\":\"Bee\",\"path\":\"/a/b\xEF\xBF\xBD.desktop\",\"kind\":\"app\","
                      R"("icon_path":null,"last_used_at":null,"use_count":0}])");
}

}  // namespace
}  // namespace lumo::app_index
