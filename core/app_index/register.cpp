#include "core/app_index/register.h"

#include "core/app_index/launch.h"
#include "core/app_index/recent.h"
#include "core/app_index/scan.h"

namespace lumo {

Module app_index_module(Host& host) {
  Module m;
  m.name = "app_index";
  m.commands = {
      {"index_apps", {}, RunMode::Background,
       [](const Json&) -> Result<Json> {
         try {
           return app_index::to_json(app_index::scan_apps());
         } catch (...) {
           // The listing is best effort: a scan that breaks down answers an empty list.
           return Json::array();
         }
       }},
      {"launch_app", {{"path", ArgType::String}}, RunMode::Background,
       [host = &host](const Json& args) -> Result<Json> {
         std::string path = args["path"].get<std::string>();
         host->spawn([path] { (void)app_index::launch_and_record(path, app_index::icon_cache_dir()); });
         return Json(nullptr);
       }},
  };
  return m;
}

}  // namespace lumo
