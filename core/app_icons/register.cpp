#include "core/app_icons/register.h"

#include <memory>

#include "core/app_icons/icon_service.h"
#include "core/app_index/recent.h"
#include "core/platform/icon_extract.h"
#include "core/util/mutex.h"

namespace lumo {
namespace {

// The one sending end that app_icon reads.
struct ServiceSlot {
  Mutex mu;
  std::shared_ptr<app_icons::IconService> service LUMO_GUARDED_BY(mu);
};

}  // namespace

Module app_icons_module(Result<std::string> local_data_dir) {
  auto slot = std::make_shared<ServiceSlot>();
  Module m;
  m.name = "app_icons";
  // Set-up runs on the UI thread, the only place GTK settings may be read.
  m.setup = [slot, dir = local_data_dir ? *local_data_dir : std::string()]() -> Status {
    if (dir.empty()) return Ok();
    MutexLock lk(slot->mu);
    if (slot->service) return Ok();
    app_icons::IconServiceOptions options;
    options.cache_dir = dir + "/" + app_index::kIconCacheFolder;
    options.icon_theme = desktop_icon_theme_name();
    slot->service = std::make_shared<app_icons::IconService>(std::move(options));
    return Ok();
  };
  m.commands = {
      // Waits on the icon service's thread, so it waits on a blocking worker and never
      // holds up the pool the ledger runs on.
      {"app_icon", {{"path", ArgType::String}}, RunMode::Blocking,
       [slot](const Json& args) -> Result<Json> {
         std::shared_ptr<app_icons::IconService> service;
         {
           MutexLock lk(slot->mu);
           service = slot->service;
         }
         if (!service) return Json(nullptr);
         auto answer = service->request(args["path"].get<std::string>());
         return answer ? Json(*answer) : Json(nullptr);
       }},
  };
  return m;
}

}  // namespace lumo
