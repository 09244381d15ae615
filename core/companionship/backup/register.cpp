#include "core/companionship/backup/register.h"

#include <memory>

#include "core/companionship/backup/backup_service.h"
#include "core/companionship/register.h"
#include "core/platform/clock.h"
#include "core/platform/file_system.h"

namespace lumo {

void register_backup(ModuleContext& ctx) {
  register_backup(ctx, process_companionship_store(ctx.host), system_clock());
}

void register_backup(ModuleContext& ctx, std::shared_ptr<companionship::Store> store, Clock& clock) {
  // The service borrows the store; the command bodies keep both alive.
  struct Owned {
    std::shared_ptr<companionship::Store> store;
    backup::BackupService service;
  };
  auto owned = std::make_shared<Owned>(Owned{store, backup::BackupService(*store, os_file_system(), clock)});
  std::shared_ptr<backup::BackupService> service(owned, &owned->service);
  ctx.commands.add("backup_export", [service](const Json& args) -> Result<Json> {
    auto text = service->export_bundle(args["ui"]);
    if (!text) return std::move(text).take_error();
    return Json(std::move(*text));
  });
  ctx.commands.add("backup_preview", [service](const Json& args) -> Result<Json> {
    return service->preview(args["content"].get_ref<const std::string&>());
  });
  ctx.commands.add("backup_import", [service](const Json& args) -> Result<Json> {
    auto path = service->import(args["content"].get_ref<const std::string&>(),
                                args["expectedDigest"].get_ref<const std::string&>(),
                                args["expectedRevision"].get<std::uint64_t>(), args["currentUi"]);
    if (!path) return std::move(path).take_error();
    return Json(std::move(*path));
  });
  ctx.commands.add("backup_pending", [service](const Json&) { return service->pending(); });
  ctx.commands.add("backup_ack", [service](const Json& args) -> Result<Json> {
    if (auto s = service->ack(args["id"].get_ref<const std::string&>()); !s) return std::move(s).take_error();
    return Json(nullptr);
  });
}

}  // namespace lumo
