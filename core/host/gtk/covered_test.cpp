/*
 * Checks wholly_covered() with one fixed target and a table of window lists, each a near miss or
 * an exact fit, then with an empty target.
 */
#include "core/host/gtk/covered.h"

#include <gtest/gtest.h>

namespace lumo::gtkhost {
namespace {

TEST(WhollyCovered, TellsCoveredFromAnyPixelLeftShowing) {
  // Spans 100 up to but not including 700 on both axes, so a window 599 wide from x = 100 leaves
  // column 699 showing.
  const Box pet{100, 100, 600, 600};
  // In the gap case the first window ends at x = 400 and the second starts at 401, leaving column
  // 400. The quarters overlap, as 90 + 320 = 410 is past 390.
  struct Case {
    const char* name;
    std::vector<Box> above;
    bool covered;
  } cases[] = {
      {"nothing above", {}, false},
      {"one larger window", {{0, 0, 1000, 1000}}, true},
      {"exactly its size", {{100, 100, 600, 600}}, true},
      {"one pixel short on the right", {{100, 100, 599, 600}}, false},
      {"one pixel short at the bottom", {{0, 0, 1000, 699}}, false},
      {"two halves side by side", {{0, 0, 400, 1000}, {400, 0, 600, 1000}}, true},
      {"two halves with a one-pixel gap", {{0, 0, 400, 1000}, {401, 0, 600, 1000}}, false},
      {"four quarters overlapping", {{90, 90, 320, 320}, {390, 90, 320, 320}, {90, 390, 320, 320}, {390, 390, 320, 320}},
       true},
      {"a frame around a hole in the middle",
       {{100, 100, 600, 250}, {100, 450, 600, 250}, {100, 350, 250, 100}, {450, 350, 250, 100}},
       false},
      {"the hole filled by a later window",
       {{100, 100, 600, 250}, {100, 450, 600, 250}, {100, 350, 250, 100}, {450, 350, 250, 100}, {350, 350, 100, 100}},
       true},
      {"windows elsewhere on the screen", {{800, 0, 500, 500}, {0, 800, 500, 500}}, false},
      {"empty windows count for nothing", {{0, 0, 0, 1000}, {0, 0, 1000, -5}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(wholly_covered(pet, c.above), c.covered) << c.name;
}

// True even with no windows above, where a target with any area gives false.
TEST(WhollyCovered, AnEmptyTargetShowsNothing) { EXPECT_TRUE(wholly_covered({10, 10, 0, 0}, {})); }

}  // namespace
}  // namespace lumo::gtkhost
