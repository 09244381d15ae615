/*
 * Builds the search module, whose command rows and shortcut handler keep their shared window state
 * alive.
 */
#include "core/search/register.h"

#include <memory>

#include "core/search/search_window.h"

namespace lumo {

Module search_module(Host& host) {
  auto state = std::make_shared<search::SearchWindows>(host);
  Module m;
  m.name = "search";
  m.commands = state->commands();
  m.shortcut = state->shortcut_handler();
  return m;
}

}  // namespace lumo
