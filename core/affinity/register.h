#pragma once
// The affinity queries as a module: the rows of affinity_overview,
// affinity_history, affinity_entries, affinity_settlement and affinity_page_data,
// reading `store` with `clock`, which must outlive the module's rows.

#include <memory>

#include "core/companionship/store.h"
#include "core/module/module.h"
#include "core/platform/clock.h"

namespace lumo {

Module affinity_module(std::shared_ptr<companionship::Store> store, Clock& clock);

}  // namespace lumo
