// The core's names against the pages' table in pages/shared/commands.js, so the two
// cannot drift apart.
#include "core/module/catalog.h"
#include "core/module/pages_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace lumo {
namespace {

// The comparison covers order as well as content, so a name added on one side must be added at the
// same place on the other. Events are taken from kEventNames, not app_catalog(), because the
// catalog also holds kGlobalShortcut, which the pages' table lacks.
TEST(Catalog, MatchesThePagesTable) {
  const std::string js = page_tables::read_source_file("pages/shared/commands.js");
  ASSERT_FALSE(js.empty()) << "LUMO_SOURCE_DIR names the source tree";
  EXPECT_EQ(page_tables::frozen_values(js, "COMMANDS"), page_tables::as_strings(kCommandNames));
  EXPECT_EQ(page_tables::frozen_values(js, "EVENTS"), page_tables::as_strings(kEventNames));
}

TEST(Catalog, NamesAreDistinctAndFollowTheirCase) {
  const Catalog& c = app_catalog();
  for (auto& list : {c.commands, c.events}) {
    // A set folds duplicates together, so a repeated name makes it smaller than the list.
    std::set<std::string_view> seen(list.begin(), list.end());
    EXPECT_EQ(seen.size(), list.size());
  }
  // Both patterns require at least two lower-case words, joined by "_" for commands and by "-" for
  // events.
  for (auto n : c.commands) EXPECT_TRUE(std::regex_match(std::string(n), std::regex("[a-z]+(_[a-z]+)+"))) << n;
  for (auto n : c.events) EXPECT_TRUE(std::regex_match(std::string(n), std::regex("[a-z]+(-[a-z]+)+"))) << n;
  EXPECT_TRUE(c.has_command("companion_start"));
  EXPECT_FALSE(c.has_command("Companion_start"));
  EXPECT_TRUE(c.has_event(events::kGlobalShortcut));
  EXPECT_FALSE(c.has_event("companionship-updated "));
}

}  // namespace
}  // namespace lumo
