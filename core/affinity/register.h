#pragma once
// Wires the affinity queries into the shell: the bodies of affinity_overview,
// affinity_history, affinity_entries, affinity_settlement and affinity_page_data,
// reading the process's one archive store (core/companionship/register.h) with the
// system clock.

#include "core/app/module_context.h"

namespace lumo {

void register_affinity(ModuleContext& ctx);

}  // namespace lumo
