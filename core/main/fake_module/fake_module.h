#pragma once
// A module that exists only for tests: one command and one event, to show that a
// module plugs in through its own folder and the module list alone.
//   fake_ping {text} -> "pong: <text>", inline; broadcasts fake-pinged with the text.

#include <string_view>

#include "core/module/emitter.h"
#include "core/module/module.h"

namespace lumo::fake {

inline constexpr std::string_view kPing = "fake_ping";
inline constexpr std::string_view kPinged = "fake-pinged";

// The application's catalog with the two names above.
const Catalog& catalog();

Module module(Emitter emit);

}  // namespace lumo::fake
