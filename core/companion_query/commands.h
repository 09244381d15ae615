#pragma once
// The rows of companion_overview, companion_days, companion_sessions and
// companion_detail. Each validates its arguments, reads a snapshot of the archive
// (the store lock is held only while loading) and computes its answer after the lock
// is released; load errors pass through unchanged.
//
// The bodies share ownership of `store`; `clock` must outlive the rows. Bodies may
// run on any thread.

#include <memory>

#include <vector>

#include "core/module/command.h"
#include "core/companionship/store.h"
#include "core/platform/clock.h"

namespace lumo::companion_query {

std::vector<CommandRow> commands(std::shared_ptr<companionship::Store> store, Clock& clock);

}  // namespace lumo::companion_query
