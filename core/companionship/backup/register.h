#pragma once
// Registers the backup commands on the process's archive store:
//   backup_export {ui} -> the full backup as text
//   backup_preview {content} -> the preview object
//   backup_import {content, expectedDigest, expectedRevision, currentUi} -> pre-restore file path
//   backup_pending -> {id, data} or null
//   backup_ack {id} -> null
// See backup_service.h for what each does. The commands run on the host's pool.
#include <memory>

#include "core/app/module_context.h"
#include "core/companionship/store.h"
#include "core/platform/clock.h"

namespace lumo {
// Over the process's one archive store (process_companionship_store) and the system clock.
void register_backup(ModuleContext& ctx);
// The same over a given store and clock (tests). The clock must outlive ctx's use.
void register_backup(ModuleContext& ctx, std::shared_ptr<companionship::Store> store, Clock& clock);
}
