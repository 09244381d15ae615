/*
 * Wraps the affinity command rows in a module whose remaining parts stay empty.
 */
#include "core/affinity/register.h"

#include "core/affinity/commands.h"

namespace lumo {

Module affinity_module(std::shared_ptr<companionship::Store> store, Clock& clock) {
  return Module{"affinity", affinity::commands(std::move(store), clock), {}, {}, {}};
}

}  // namespace lumo
