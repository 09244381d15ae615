#include "core/host/gtk/covered.h"

#include <algorithm>

namespace lumo::gtkhost {
namespace {

bool empty(const Box& b) { return b.width <= 0 || b.height <= 0; }

// The parts of `piece` outside `hole` (up to four boxes: the bands above and below
// it, then the parts left and right of it between those bands), appended to `out`.
void subtract(const Box& piece, const Box& hole, std::vector<Box>& out) {
  const int left = std::max(piece.x, hole.x);
  const int top = std::max(piece.y, hole.y);
  const int right = std::min(piece.x + piece.width, hole.x + hole.width);
  const int bottom = std::min(piece.y + piece.height, hole.y + hole.height);
  if (left >= right || top >= bottom) {
    out.push_back(piece);
    return;
  }
  const int piece_right = piece.x + piece.width;
  const int piece_bottom = piece.y + piece.height;
  if (top > piece.y) out.push_back({piece.x, piece.y, piece.width, top - piece.y});
  if (bottom < piece_bottom) out.push_back({piece.x, bottom, piece.width, piece_bottom - bottom});
  if (left > piece.x) out.push_back({piece.x, top, left - piece.x, bottom - top});
  if (right < piece_right) out.push_back({right, top, piece_right - right, bottom - top});
}

}  // namespace

bool wholly_covered(const Box& target, const std::vector<Box>& above) {
  if (empty(target)) return true;
  std::vector<Box> left{target};
  std::vector<Box> next;
  for (const Box& hole : above) {
    if (empty(hole)) continue;
    next.clear();
    for (const Box& piece : left) subtract(piece, hole, next);
    left.swap(next);
    if (left.empty()) return true;
  }
  return false;
}

}  // namespace lumo::gtkhost
