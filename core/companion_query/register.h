#pragma once
// Wires the companion statistics into the shell: the bodies of companion_overview,
// companion_days, companion_sessions and companion_detail, reading the process's one
// archive store (core/companionship/register.h) with the system clock.

#include "core/app/module_context.h"

namespace lumo {

void register_companion_query(ModuleContext& ctx);

}  // namespace lumo
