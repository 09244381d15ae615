#include "core/app_index/register.h"

#include "core/app_index/launch.h"
#include "core/app_index/recent.h"
#include "core/app_index/scan.h"

namespace lumo {

void register_app_index(ModuleContext& ctx) {
  ctx.commands.add("index_apps", [](const Json&) -> Result<Json> {
    try {
      return app_index::to_json(app_index::scan_apps());
    } catch (...) {
      // The listing is best effort: a scan that breaks down answers an empty list.
      return Json::array();
    }
  });
  Host* host = &ctx.host;
  ctx.commands.add("launch_app", [host](const Json& args) -> Result<Json> {
    std::string path = args["path"].get<std::string>();
    host->spawn([host, path] { app_index::launch_and_record(*host, path, app_index::icon_cache_dir()); });
    return Json(nullptr);
  });
}

}  // namespace lumo
