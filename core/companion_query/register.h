#pragma once
// The companion statistics as a module: the rows of companion_overview,
// companion_days, companion_sessions and companion_detail, reading `store` with
// `clock`, which must outlive the module's rows.

#include <memory>

#include "core/companionship/store.h"
#include "core/module/module.h"
#include "core/platform/clock.h"

namespace lumo {

Module companion_query_module(std::shared_ptr<companionship::Store> store, Clock& clock);

}  // namespace lumo
