// Whether a window's rectangle is wholly hidden by the windows stacked above it.
// Plain geometry, so that the X side (visibility.cpp) only gathers rectangles.
#pragma once

#include <vector>

namespace lumo::gtkhost {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// True when every pixel of `target` lies inside at least one of `above`. An empty
// target counts as covered (nothing of it can be seen).
bool wholly_covered(const Box& target, const std::vector<Box>& above);

}  // namespace lumo::gtkhost
