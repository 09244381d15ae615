#include "core/app_index/register.h"

#include <memory>

#include "core/app_index/index_worker.h"
#include "core/app_index/launch.h"
#include "core/app_index/recent.h"
#include "core/app_index/scan.h"

namespace lumo {

void register_app_index(ModuleContext& ctx) {
  auto index = std::make_shared<app_index::IndexWorker>();
  ctx.commands.add("index_apps", [index](const Json&) -> Result<Json> { return app_index::to_json(index->scan()); });
  Host* host = &ctx.host;
  ctx.commands.add("launch_app", [host](const Json& args) -> Result<Json> {
    std::string path = args["path"].get<std::string>();
    host->spawn([host, path] { app_index::launch_and_record(*host, path, app_index::icon_cache_dir()); });
    return Json(nullptr);
  });
}

}  // namespace lumo
