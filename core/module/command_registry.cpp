/*
 * Checks each row before storing it under its own copy of the name, so a refused row leaves the
 * map unchanged.
 */
#include "core/module/command_registry.h"

namespace lumo {

Status CommandRegistry::add(CommandRow row) {
  const std::string name(row.name);
  if (!catalog_->has_command(name)) return Err{"no command named " + name + " in the command table"};
  if (!row.body) return Err{"command " + name + " has no body"};
  if (rows_.count(name)) return Err{"command " + name + " has two bodies"};
  rows_.emplace(name, std::move(row));
  return Ok();
}

// Rows accepted before the refused one stay registered; this function does not undo them.
Status CommandRegistry::add_all(std::vector<CommandRow> rows) {
  for (auto& r : rows)
    if (auto s = add(std::move(r)); !s) return s;
  return Ok();
}

// The pointer stays valid while further rows are added, since a std::map does not move its
// elements.
const CommandRow* CommandRegistry::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace lumo
