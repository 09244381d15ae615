/*
 * Builds the shared services first, then passes them to one factory per module and collects the
 * returned values in the order the factories are called. Nothing is registered here: the caller
 * walks the vector, and that order becomes the order of set-up and before-exit steps.
 */
#include "core/main/modules.h"

#include <memory>

#include "core/affinity/register.h"
#include "core/app_icons/register.h"
#include "core/app_index/register.h"
#include "core/companion_query/register.h"
#include "core/companionship/backup/register.h"
#include "core/companionship/register.h"
#include "core/companionship/store.h"
#include "core/module/app_config.h"
#include "core/module/emitter.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"
#include "core/platform/folders.h"
#include "core/search/register.h"

namespace lumo {

std::vector<Module> app_modules(Host& host) {
  Emitter emit(host);
  Clock& clock = system_clock();
  // The one archive store: every ledger module shares it, and with it the store lock.
  auto store = std::make_shared<companionship::Store>(os_file_system(), companionship::default_archive_folder(), emit);

  std::vector<Module> modules;
  // The store is passed without a move, so the local pointer still holds it for the calls below;
  // moving it into one of them could leave the later ones with a null store.
  modules.push_back(companionship_module(emit, store, clock));
  modules.push_back(backup_module(store, clock));
  modules.push_back(companion_query_module(store, clock));
  modules.push_back(affinity_module(store, clock));
  modules.push_back(app_index_module(host));
  modules.push_back(app_icons_module(local_data_dir(config::kAppId)));
  modules.push_back(search_module(host));
  return modules;
}

}  // namespace lumo
