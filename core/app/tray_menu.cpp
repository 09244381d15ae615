/*
 * Builds what the tray shows: the menu with its first labels and an icon drawn in code.
 * tray_spec() puts both together for the shell, and tray_label() gives the labels there and again
 * whenever a toggle's state is synced.
 */
#include "core/app/tray_menu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {

// An id that is not a toggle, such as quit, gives an empty label.
std::string_view tray_label(std::string_view item_id, bool state) {
  if (item_id == kTrayAlwaysOnTop) return state ? "取消置顶" : "窗口置顶";
  if (item_id == kTrayClickThrough) return state ? "关闭点击穿透" : "开启点击穿透";
  if (item_id == kTrayAutostart) return state ? "关闭开机自启" : "开启开机自启";
  return {};
}

TraySpec tray_spec() {
  TraySpec spec;
  spec.id = "main";
  spec.tooltip = "Lumo";
  spec.width = spec.height = 32;
  spec.rgba = gear_icon_rgba();
  spec.items = {
      {std::string(kTrayAlwaysOnTop), std::string(tray_label(kTrayAlwaysOnTop, true))},
      {std::string(kTrayClickThrough), std::string(tray_label(kTrayClickThrough, false))},
      {std::string(kTrayAutostart), std::string(tray_label(kTrayAutostart, false))},
      {"", ""},
      {std::string(kTrayQuit), "退出"},
  };
  return spec;
}

std::vector<std::uint8_t> gear_icon_rgba() {
  // Eight teeth around a ring with a hole; coverage is supersampled 4 x 4 per pixel
  // so the edges are smooth at tray size.
  constexpr int kSize = 32, kSub = 4, kTeeth = 8;
  constexpr double c = kSize / 2.0, hole = 4.5, body = 10.0, tip = 14.5;
  std::vector<std::uint8_t> rgba(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid: for x = 16 the first is 0.125 right of the
          // middle.
          double px = x + (sx + 0.5) / kSub - c, py = y + (sy + 0.5) / kSub - c;
          double r = std::hypot(px, py);
          double a = std::atan2(py, px) + std::numbers::pi;  // 0 .. 2pi
          // Position within one of eight equal sectors; the middle half of each is a tooth.
          // Straight right gives a = pi, so 4.0 and phase 0, a gap.
          double phase = std::fmod(a * kTeeth / (2 * std::numbers::pi), 1.0);
          bool tooth = phase > 0.25 && phase < 0.75;
          double outer = tooth ? tip : body;
          if (r >= hole && r <= outer) ++hits;
        }
      std::uint8_t* p = &rgba[(y * kSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // Alpha is the covered share: 8 of 16 samples give 128.
      p[3] = std::uint8_t(std::lround(255.0 * hits / (kSub * kSub)));
    }
  return rgba;
}

}  // namespace lumo
