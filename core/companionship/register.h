#pragma once
// Wires the companionship ledger into the shell: the bodies of the six session
// commands and the exit checkpoint hook.

#include <memory>

#include "core/app/module_context.h"
#include "core/companionship/store.h"
#include "core/platform/clock.h"

namespace lumo {

// Registers companion_restore, companion_start, companion_pause, companion_resume,
// companion_checkpoint and companion_finalize into ctx.commands and sets
// ctx.hooks.exit_checkpoint, all over process_companionship_store(ctx.host) and the
// system clock. Saves broadcast "companionship-updated" through ctx.host; a settled
// finalize also broadcasts "affinity-updated".
void register_companionship(ModuleContext& ctx);

// The same over a given store and clock (tests, tools). Both must outlive ctx's use.
void register_companionship(ModuleContext& ctx, std::shared_ptr<companionship::Store> store, Clock& clock);

// The process's one archive store: the real file system, the archive folder under
// the roaming data folder, saves announced through `host`. Created by the first call
// (whose host is kept); every later call returns the same store. Other ledger
// modules (queries, backup) take their snapshots and changes through it, so that
// the whole process shares one store lock. Any thread.
std::shared_ptr<companionship::Store> process_companionship_store(Host& host);

}  // namespace lumo
