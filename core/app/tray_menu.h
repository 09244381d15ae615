#pragma once
// The tray icon's content: the gear image, the tooltip, the five menu entries with
// their labels at creation, and the label each toggle shows for a state.

#include <string_view>

#include "core/host/host.h"

namespace lumo {

inline constexpr std::string_view kTrayAlwaysOnTop = "always_on_top";
inline constexpr std::string_view kTrayClickThrough = "click_through";
inline constexpr std::string_view kTrayAutostart = "autostart";
inline constexpr std::string_view kTrayQuit = "quit";

// The label naming what choosing the item will do, given the current state.
std::string_view tray_label(std::string_view item_id, bool state);

// Icon id "main", tooltip "Lumo", 32 x 32 white gear, the menu in order.
TraySpec tray_spec();

// 32 x 32 RGBA (straight alpha): a white gear on transparent.
std::vector<std::uint8_t> gear_icon_rgba();

}  // namespace lumo
