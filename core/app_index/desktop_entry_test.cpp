/*
 * Feeds short in-memory texts to parse_desktop_entry and compares what comes back; no file is read
 * and the locale list is passed in, so the machine's own settings play no part. The two table
 * tests prefix their rows with the group header and name the failing row through its `what` text.
 * One flattens the whole entry to a string, so a field set by mistake fails a row about another
 * key; the others look at single fields.
 */
#include "core/app_index/desktop_entry.h"

#include <gtest/gtest.h>

namespace lumo::app_index {
namespace {

// The parsed entry in one line: name|type|icon|try_exec|no_display hidden|only;...|not;...
std::string describe(const std::optional<DesktopEntry>& e) {
  // Cannot be mistaken for an entry, which prints its separators even when every field is empty:
  // "||||--||".
  if (!e) return "none";
  auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + ";";
    return s;
  };
  return e->name + "|" + e->type + "|" + e->icon + "|" + e->try_exec + "|" + (e->no_display ? "N" : "-") +
         (e->hidden ? "H" : "-") + "|" + list(e->only_show_in) + "|" + list(e->not_show_in);
}

TEST(ParseDesktopEntry, ReadsOnlyTheKeysOfItsOwnGroup) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::string head = "[Desktop Entry]\n";
  // Trimming comes before unescaping. In the CRLF row "Name = Ed \s" first loses its carriage
  // return, then \s becomes a blank, which gives "Ed" and two blanks.
  const Case cases[] = {
      {"all keys", head + "Type=Application\nName=Ed\nIcon=ed\nTryExec=ed\nNoDisplay=true\nHidden=1\n"
                          "OnlyShowIn=KDE;GNOME;\nNotShowIn=X\\;Y;;\n",
       "Ed|Application|ed|ed|NH|KDE;GNOME;|X;Y;"},
      {"no group", "Name=Ed\n", "none"},
      {"keys before the group", "Name=Early\nIcon=early\n" + head + "Type=Application\n", "|Application|||--||"},
      {"another group first", "[Desktop Action x]\nName=A\n" + head + "Name=B\n", "none"},
      {"action group after", head + "Name=Ed\n[Desktop Action new]\nName=New\nIcon=new\nNoDisplay=true\n",
       "Ed||||--||"},
      {"CRLF and blanks", "  [Desktop Entry]\t\r\n\tName = Ed \\s\r\n Icon\t=\ted\r\n\r\nHidden=true\r\n",
       "Ed  ||ed||-H||"},
      {"a CR before a key is part of it", head + "\rName=Ed\n\rIcon=ed\n", "||||--||"},
      {"comments", head + "#Name=Commented\n  # Icon=x\nName=Ed\n", "Ed||||--||"},
      {"last plain key wins", head + "Name=One\nIcon=a\nName=Two\nIcon=b\nOnlyShowIn=A;\nOnlyShowIn=B;\n",
       "Two||b||--|B;|"},
      {"keys that only start like ours", head + "Names=X\nNameX[zh]=X\nName[zh=X\nIcons=X\nTypeX=X\nType[zh]=Link\n"
                                                 "Hidden[zh]=true\nNoDisplayed=true\nName=Ed\n",
       "Ed||||--||"},
      {"Name[] is the plain name", head + "Name=Ed\nName[]=Plain\n", "Plain||||--||"},
      {"a line without =", head + "Name\nName=Ed\nIcon\n", "Ed||||--||"},
      {"escapes in kept values only", head + "Name=a\\tb\\\\c\\;d\\qe\\\nIcon=\\sx\n",
       "a\tb\\c\\;d\\qe\\|| x||--||"},
      {"truthy is exact", head + "NoDisplay=True\nHidden=yes\n", "||||--||"},
  };
  // With no locales the best rank starts at 0 and nothing can be below it, so the name comes from
  // the plain key alone.
  for (const auto& c : cases) EXPECT_EQ(describe(parse_desktop_entry(c.text, {})), c.expected) << c.what;
}

TEST(ParseDesktopEntry, PicksTheMostPreferredLocalisedName) {
  struct Case {
    const char* what;
    std::string names;
    std::string expected;
  };
  // Locales most preferred first.
  const std::vector<std::string> locales = {"zh_CN", "zh"};
  // zh_CN has rank 0, zh rank 1 and an unlisted locale rank 2, the starting value. A name is taken
  // only when its rank is strictly lower, so a second Name[zh] loses to the first, while a
  // repeated plain Name replaces the earlier one.
  const Case cases[] = {
      {"exact locale beats language", "Name=Ed\nName[zh]=Zh\nName[zh_CN]=ZhCn\n", "ZhCn"},
      {"language when no exact", "Name=Ed\nName[de]=De\nName[zh]=Zh\n", "Zh"},
      {"other locales only", "Name=Ed\nName[de]=De\nName[zh_TW]=Tw\nName[zh_CN.UTF-8]=Enc\n", "Ed"},
      {"first of the best wins", "Name[zh]=First\nName[zh]=Second\nName=Ed\n", "First"},
      {"an empty translation still wins", "Name=Ed\nName[zh]=\n", ""},
      {"no plain name", "Name[zh_CN]=ZhCn\n", "ZhCn"},
      {"locale of another key", "Name=Ed\nComment[zh_CN]=Note\nNameX[zh_CN]=No\n", "Ed"},
  };
  for (const auto& c : cases) {
    auto e = parse_desktop_entry("[Desktop Entry]\n" + c.names, locales);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->name, c.expected) << c.what;
  }
}

TEST(ParseDesktopEntry, InvalidUtf8IsPassedThroughForTheCaller) {
  // The scan checks the name it keeps; bytes elsewhere in the file change nothing.
  auto e = parse_desktop_entry("[Desktop Entry]\nComment=\xFF\xFE\nName=Ed\xC3\n\xFFName=X\nIcon=\xE2\x82\n", {});
  // The line that begins with 0xFF is dropped by its first byte, so its X does not replace the
  // name.
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Ed\xC3");
  EXPECT_EQ(e->icon, "\xE2\x82");
}

}  // namespace
}  // namespace lumo::app_index
