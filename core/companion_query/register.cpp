/*
 * Builds the module from its name and command rows, moving the store pointer onward.
 */
#include "core/companion_query/register.h"

#include "core/companion_query/commands.h"

namespace lumo {

Module companion_query_module(std::shared_ptr<companionship::Store> store, Clock& clock) {
  return Module{"companion_query", companion_query::commands(std::move(store), clock), {}, {}, {}};
}

}  // namespace lumo
