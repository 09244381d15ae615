#pragma once
// Sizing and centring arithmetic of the search window. Pure functions; any thread.

#include <optional>
#include <vector>

#include "core/host/host.h"

namespace lumo::search {

inline constexpr double kWidth = 1080;
inline constexpr double kCollapsedHeight = 86;   // the launcher's input row
inline constexpr double kSettingsHeight = 820;   // also the largest height
inline constexpr double kNoMonitorLimit = 772;
inline constexpr double kWorkAreaMargin = 48;
inline constexpr double kCollapsedMax = 100;     // inner height / scale at or below this is collapsed
inline constexpr int kResizeSettleMs = 1000;     // longest wait for a new size before centring anyway

// Round half away from zero, saturated to the 32-bit range, NaN as 0.
int round_physical(double v);

// max(work height / scale - 48, 86): the tallest the window may be on `m`.
double height_limit(const Monitor& m);

// `h` clamped to 86..820, then to `limit`.
double clamp_height(double h, double limit);

// Top-left corner that centres a physical size in `work`, each half computed with
// 32-bit division truncating toward zero.
std::pair<int, int> centre_in(const Rect& work, int width, int height);

// The monitor a window with rectangle `r` belongs to: the one it overlaps most, else
// the one nearest to it; nullopt when there are no monitors.
std::optional<Monitor> nearest_monitor(const std::vector<Monitor>& monitors, const Rect& r);

}  // namespace lumo::search
