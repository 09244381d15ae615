/*
 * Exposes the backup service as a table of background commands. Each command body takes its
 * arguments out of JSON, calls the one shared service and turns the result back into JSON or
 * passes the error on. The bodies hold shared ownership of that service, so it lives as long as
 * any of them does.
 */
#include "core/companionship/backup/register.h"

#include <memory>

#include "core/companionship/backup/backup_service.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"

namespace lumo {

Module backup_module(std::shared_ptr<companionship::Store> store, Clock& clock) {
  using enum ArgType;
  constexpr auto bg = RunMode::Background;
  // The service borrows the store; the command bodies keep both alive.
  struct Owned {
    // Declared before the service so that it is destroyed after it: members go in reverse order.
    std::shared_ptr<companionship::Store> store;
    backup::BackupService service;
  };
  auto owned = std::make_shared<Owned>(Owned{store, backup::BackupService(*store, os_file_system(), clock)});
  // This pointer addresses the service but shares the reference count of the whole Owned, so each
  // lambda that captures it also keeps the store alive.
  std::shared_ptr<backup::BackupService> service(owned, &owned->service);
  Module m;
  m.name = "backup";
  m.commands = {
      {"backup_export", {{"ui", Object}}, bg,
       [service](const Json& args) -> Result<Json> {
         auto text = service->export_bundle(args["ui"]);
         if (!text) return std::move(text).take_error();
         return Json(std::move(*text));
       }},
      {"backup_preview", {{"content", String}}, bg,
       [service](const Json& args) -> Result<Json> {
         return service->preview(args["content"].get_ref<const std::string&>());
       }},
      {"backup_import",
       {{"content", String}, {"expectedDigest", String}, {"expectedRevision", Integer}, {"currentUi", Object}},
       bg,
       [service](const Json& args) -> Result<Json> {
         // The const lookups and get_ref need each key present with the declared type, so the
         // argument list above must change together with this call.
         auto path = service->import(args["content"].get_ref<const std::string&>(),
                                     args["expectedDigest"].get_ref<const std::string&>(),
                                     args["expectedRevision"].get<std::uint64_t>(), args["currentUi"]);
         if (!path) return std::move(path).take_error();
         return Json(std::move(*path));
       }},
      {"backup_pending", {}, bg, [service](const Json&) { return service->pending(); }},
      {"backup_ack", {{"id", String}}, bg,
       [service](const Json& args) -> Result<Json> {
         if (auto s = service->ack(args["id"].get_ref<const std::string&>()); !s) return std::move(s).take_error();
         return Json(nullptr);
       }},
  };
  return m;
}

}  // namespace lumo
