#pragma once
// The backup commands as a module, over the process's archive store:
//   backup_export {ui} -> the full backup as text
//   backup_preview {content} -> the preview object
//   backup_import {content, expectedDigest, expectedRevision, currentUi} -> pre-restore file path
//   backup_pending -> {id, data} or null
//   backup_ack {id} -> null
// See backup_service.h for what each does. The commands run on the host's pool.
#include <memory>

#include "core/companionship/store.h"
#include "core/module/module.h"
#include "core/platform/clock.h"

namespace lumo {
// `clock` must outlive the module's rows.
Module backup_module(std::shared_ptr<companionship::Store> store, Clock& clock);
}
