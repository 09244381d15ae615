#include "core/search/register.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/search/search_window.h"

namespace lumo {
namespace {

// One search-window state per host, for the life of the process (the commands and the
// hotkey service hold on to it). Guarded by g_mu.
std::mutex g_mu;
std::map<Host*, std::shared_ptr<search::SearchWindows>> g_states;

std::shared_ptr<search::SearchWindows> state_for(Host& host, bool fresh) {
  std::lock_guard lk(g_mu);
  auto& slot = g_states[&host];
  if (!slot || fresh) slot = std::make_shared<search::SearchWindows>(host);
  return slot;
}

}  // namespace

void register_search(ModuleContext& ctx) {
  auto state = state_for(ctx.host, /*fresh=*/true);
  state->register_commands(ctx.commands);
}

std::function<void()> search_shortcut_handler(ModuleContext& ctx) {
  auto state = state_for(ctx.host, /*fresh=*/false);
  return state->shortcut_handler();
}

}  // namespace lumo
