#pragma once
// Compiled-in configuration: there is no configuration file and no command-line option.

#include <string_view>

namespace lumo::config {

inline constexpr std::string_view kProductName = "Lumo";
inline constexpr std::string_view kVersion = "0.1.0";
// Names the per-user folders and the autostart entry.
inline constexpr std::string_view kAppId = "app.lumo.Lumo";
// The one system-wide shortcut the core itself holds: it toggles the search window.
inline constexpr std::string_view kSearchShortcut = "<Ctrl><Shift>space";

}  // namespace lumo::config
