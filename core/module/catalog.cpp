/*
 * Looks names up by exact, case-sensitive comparison and builds the application's catalog from the
 * constant tables.
 */
#include "core/module/catalog.h"

#include <algorithm>
#include <iterator>

namespace lumo {

bool Catalog::has_command(std::string_view name) const {
  return std::find(commands.begin(), commands.end(), name) != commands.end();
}

bool Catalog::has_event(std::string_view name) const {
  return std::find(events.begin(), events.end(), name) != events.end();
}

const Catalog& app_catalog() {
  // Built once, on the first call, and kept for the rest of the program, so registries and
  // emitters can hold a pointer to it.
  static const Catalog catalog = [] {
    Catalog c;
    c.commands.assign(std::begin(kCommandNames), std::end(kCommandNames));
    c.events.assign(std::begin(kEventNames), std::end(kEventNames));
    c.events.push_back(events::kGlobalShortcut);
    return c;
  }();
  return catalog;
}

}  // namespace lumo
