#include "core/app_icons/register.h"

#include <memory>
#include <mutex>

#include "core/app_icons/icon_service.h"
#include "core/app_index/recent.h"
#include "core/platform/icon_extract.h"

namespace lumo {
namespace {

// The one sending end that app_icon reads. Guarded by mu.
struct ServiceSlot {
  std::mutex mu;
  std::shared_ptr<app_icons::IconService> service;
};

}  // namespace

void register_app_icons(ModuleContext& ctx) {
  auto slot = std::make_shared<ServiceSlot>();
  ctx.hooks.start_icon_service = [slot](const std::string& local_data_dir) {
    if (local_data_dir.empty()) return;
    std::lock_guard lk(slot->mu);
    if (slot->service) return;
    app_icons::IconServiceOptions options;
    options.cache_dir = local_data_dir + "/" + app_index::kIconCacheFolder;
    // Set-up calls this on the UI thread, the only place GTK settings may be read.
    options.icon_theme = desktop_icon_theme_name();
    slot->service = std::make_shared<app_icons::IconService>(std::move(options));
  };
  ctx.commands.add("app_icon", [slot](const Json& args) -> Result<Json> {
    std::shared_ptr<app_icons::IconService> service;
    {
      std::lock_guard lk(slot->mu);
      service = slot->service;
    }
    if (!service) return Json(nullptr);
    auto answer = service->request(args["path"].get<std::string>());
    return answer ? Json(*answer) : Json(nullptr);
  });
}

}  // namespace lumo
