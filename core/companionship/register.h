#pragma once
// The companionship ledger as a module: the six session commands and the exit
// checkpoint as its before-exit step.

#include <memory>

#include "core/companionship/store.h"
#include "core/module/emitter.h"
#include "core/module/module.h"
#include "core/platform/clock.h"

namespace lumo {

// companion_restore, companion_start, companion_pause, companion_resume,
// companion_checkpoint and companion_finalize over `store` and `clock`, and the exit
// checkpoint. A settled finalize broadcasts "affinity-updated" through `emit` (the
// store itself announces its saves). `clock` must outlive the module's rows.
Module companionship_module(Emitter emit, std::shared_ptr<companionship::Store> store, Clock& clock);

}  // namespace lumo
