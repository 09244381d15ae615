/*
 * Stores command bodies by name, taking only names the command table knows; the pointer from find
 * refers into the map, so a later add under that name changes what it points to.
 */
#include "core/app/command_registry.h"

#include <cstdio>
#include <cstdlib>

#include "core/app/command_table.h"

namespace lumo {

void CommandRegistry::add(std::string_view name, CommandBody body) {
  if (!find_command(name)) {
    std::fprintf(stderr, "[lumo] registering a body for unknown command %.*s\n", int(name.size()), name.data());
    std::abort();
  }
  bodies_[std::string(name)] = std::move(body);
}

const CommandBody* CommandRegistry::find(std::string_view name) const {
  auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

}  // namespace lumo
