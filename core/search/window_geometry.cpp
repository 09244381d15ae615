#include "core/search/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumo::search {
namespace {

int saturate(std::int64_t v) {
  return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int round_physical(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(r);
}

double height_limit(const Monitor& m) {
  // fmax: a scale of 0 or NaN must not poison the limit.
  return std::fmax(double(m.work_area.height) / m.scale - kWorkAreaMargin, kCollapsedHeight);
}

double clamp_height(double h, double limit) {
  return std::fmin(std::clamp(h, kCollapsedHeight, kSettingsHeight), limit);
}

std::pair<int, int> centre_in(const Rect& work, int width, int height) {
  // 64-bit intermediates: a saturated size must not overflow; C++ division truncates
  // toward zero like the 32-bit division it stands for.
  std::int64_t x = std::int64_t(work.x) + (std::int64_t(work.width) - width) / 2;
  std::int64_t y = std::int64_t(work.y) + (std::int64_t(work.height) - height) / 2;
  return {saturate(x), saturate(y)};
}

std::optional<Monitor> nearest_monitor(const std::vector<Monitor>& monitors, const Rect& r) {
  const Monitor* best = nullptr;
  std::int64_t best_overlap = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const auto& m : monitors) {
    const Rect& g = m.geometry;
    std::int64_t w = std::min<std::int64_t>(std::int64_t(g.x) + g.width, std::int64_t(r.x) + r.width) -
                     std::max<std::int64_t>(g.x, r.x);
    std::int64_t h = std::min<std::int64_t>(std::int64_t(g.y) + g.height, std::int64_t(r.y) + r.height) -
                     std::max<std::int64_t>(g.y, r.y);
    std::int64_t overlap = w > 0 && h > 0 ? w * h : 0;
    // Distance from the rectangle's centre to the monitor, 0 when inside.
    double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    double dx = std::fmax(std::fmax(g.x - cx, 0.0), cx - (double(g.x) + g.width));
    double dy = std::fmax(std::fmax(g.y - cy, 0.0), cy - (double(g.y) + g.height));
    double distance = std::hypot(dx, dy);
    bool better = !best || overlap > best_overlap ||
                  (overlap == 0 && best_overlap == 0 && distance < best_distance);
    if (better) best = &m, best_overlap = overlap, best_distance = distance;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace lumo::search
