// Process start: build the application context on a thread with an 8 MiB stack,
// create the host with the shell and every module, run until quit.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app/config.h"
#include "core/app/page_scripts.h"
#include "core/app/shell.h"
#include "core/assets/asset_table.h"
#include "core/host/gtk/gtk_host.h"
#include "core/platform/app_launch.h"
#include "core/platform/folders.h"

// The build defines LUMO_WITH_<MODULE> for every module it links in.
#ifdef LUMO_WITH_COMPANIONSHIP
#include "core/companionship/register.h"
#endif
#ifdef LUMO_WITH_BACKUP
#include "core/companionship/backup/register.h"
#endif
#ifdef LUMO_WITH_COMPANION_QUERY
#include "core/companion_query/register.h"
#endif
#ifdef LUMO_WITH_AFFINITY
#include "core/affinity/register.h"
#endif
#ifdef LUMO_WITH_APP_INDEX
#include "core/app_index/register.h"
#endif
#ifdef LUMO_WITH_APP_ICONS
#include "core/app_icons/register.h"
#endif
#ifdef LUMO_WITH_SEARCH
#include "core/search/register.h"
#endif

namespace {

struct AppContext {
  lumo::GtkHostConfig host;
  std::string error;
};

void* build_context(void* arg) {
  auto* ctx = static_cast<AppContext*>(arg);
  using namespace lumo;
  if (assets::find_asset("/index.html") == nullptr) {
    ctx->error = "the asset table has no /index.html";
    return nullptr;
  }
  auto roaming = roaming_data_dir(config::kAppId);
  if (!roaming) {
    ctx->error = roaming.error();
    return nullptr;
  }
  // Without a local data folder set-up skips the icon service and the program still
  // starts; the web view then keeps its cache beside its data.
  auto local = local_data_dir(config::kAppId);
  const char* socket = std::getenv("LUMO_AUTOMATION_SOCKET");
  ctx->host.app_id = std::string(config::kAppId);
  ctx->host.data_dir = *roaming + "/webview";
  ctx->host.cache_dir = local ? *local + "/webview" : *roaming + "/webview-cache";
  ctx->host.user_scripts = {host_bridge_script(socket && *socket), link_opener_script()};
  if (socket && *socket) ctx->host.automation_socket = socket;
  ctx->host.serve = [](std::string_view path) -> std::optional<ServedFile> {
    auto key = assets::resolve_request_path(path);
    if (!key) return std::nullopt;
    const assets::AssetEntry* entry = assets::find_asset(*key);
    if (!entry) return std::nullopt;
    auto body = assets::decode_asset(*entry);
    if (!body) {
      std::fprintf(stderr, "[lumo] %s\n", body.error().c_str());
      return std::nullopt;
    }
    return ServedFile{std::string(entry->mime), std::move(*body)};
  };
  return nullptr;
}

void register_modules([[maybe_unused]] lumo::Shell& shell) {
  [[maybe_unused]] lumo::ModuleContext ctx = shell.context();
#ifdef LUMO_WITH_COMPANIONSHIP
  lumo::register_companionship(ctx);
#endif
#ifdef LUMO_WITH_BACKUP
  lumo::register_backup(ctx);
#endif
#ifdef LUMO_WITH_COMPANION_QUERY
  lumo::register_companion_query(ctx);
#endif
#ifdef LUMO_WITH_AFFINITY
  lumo::register_affinity(ctx);
#endif
#ifdef LUMO_WITH_APP_INDEX
  lumo::register_app_index(ctx);
#endif
#ifdef LUMO_WITH_APP_ICONS
  lumo::register_app_icons(ctx);
#endif
#ifdef LUMO_WITH_SEARCH
  lumo::register_search(ctx);
  shell.set_shortcut_handler(lumo::search_shortcut_handler(ctx));
#endif
}

}  // namespace

int main() {
  // Launched programs get the environment as the user gave it, before the line below.
  lumo::remember_start_environment();
  // Global positions and input shapes need X11; on Wayland sessions this is XWayland.
  setenv("GDK_BACKEND", "x11", 1);

  AppContext ctx;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  if (pthread_attr_setstacksize(&attr, 8u << 20) != 0 || pthread_create(&thread, &attr, build_context, &ctx) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return 1;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!ctx.error.empty()) {
    std::fprintf(stderr, "[lumo] failed to build the application context: %s\n", ctx.error.c_str());
    return 101;
  }

  auto host = lumo::make_gtk_host(std::move(ctx.host));
  if (!host) {
    std::fprintf(stderr, "[lumo] %s\n", host.error().c_str());
    return 1;
  }
  int status = 0;
  {
    lumo::Shell shell(**host);
    register_modules(shell);
    auto r = (*host)->run(lumo::Shell::declared_windows(), shell.callbacks());
    if (!r) {
      std::fprintf(stderr, "[lumo] start-up failed: %s\n", r.error().c_str());
      return 1;
    }
    status = *r;
  }
  host->reset();
  return status;
}
