#include "core/app_index/register.h"

#include <memory>

#include "core/app_index/index_worker.h"
#include "core/app_index/launch.h"
#include "core/app_index/recent.h"
#include "core/app_index/scan.h"

namespace lumo {

Module app_index_module(Host& host) {
  auto index = std::make_shared<app_index::IndexWorker>();
  Module m;
  m.name = "app_index";
  m.commands = {
      // Waits on a worker of its own (the index scan), so it waits on a blocking worker
      // and never holds up the pool the ledger runs on.
      {"index_apps", {}, RunMode::Blocking,
       [index](const Json&) -> Result<Json> { return app_index::to_json(index->scan()); }},
      {"launch_app", {{"path", ArgType::String}}, RunMode::Background,
       [host = &host](const Json& args) -> Result<Json> {
         std::string path = args["path"].get<std::string>();
         host->spawn([host, path] { app_index::launch_and_record(*host, path, app_index::icon_cache_dir()); });
         return Json(nullptr);
       }},
  };
  return m;
}

}  // namespace lumo
