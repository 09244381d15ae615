// The activity ids and end reasons against the pages' copy in pages/shared/activities.js,
// so a session started or finished by a page always names something the ledger knows.
#include <gtest/gtest.h>

#include "core/companionship/archive.h"
#include "core/module/pages_table.h"

namespace lumo::companionship {
namespace {

TEST(Vocabulary, MatchesThePagesTable) {
  const std::string js = page_tables::read_source_file("pages/shared/activities.js");
  ASSERT_FALSE(js.empty()) << "LUMO_SOURCE_DIR names the source tree";
  EXPECT_EQ(page_tables::frozen_values(js, "ACTIVITY"), page_tables::as_strings(kActivityIds));
  EXPECT_EQ(page_tables::frozen_values(js, "END_REASON"), page_tables::as_strings(kEndReasons));
}

}  // namespace
}  // namespace lumo::companionship
