#pragma once
// The labels of the program's two windows. A page learns its window's label as the
// global `__LUMO_LABEL__`; the core finds windows, grants host operations and applies
// the closing rule by these names.

#include <string_view>

namespace lumo::labels {

// The pet's window: created at start, and the program ends when it is gone.
inline constexpr std::string_view kMain = "main";
// The launcher and settings window: created on first use.
inline constexpr std::string_view kSearch = "search";

}  // namespace lumo::labels
