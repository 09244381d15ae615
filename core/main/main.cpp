// Process start: build the application context on a thread with an 8 MiB stack,
// create the host, hand the shell every module, run until quit.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app/page_scripts.h"
#include "core/app/shell.h"
#include "core/assets/asset_table.h"
#include "core/host/gtk/gtk_host.h"
#include "core/main/modules.h"
#include "core/module/app_config.h"
#include "core/platform/app_launch.h"
#include "core/platform/folders.h"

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

}  // namespace

int main() {
  // Launched programs get the environment as the user gave it, before the lines below.
  lumo::remember_start_environment();
  // Global positions and input shapes need X11; on Wayland sessions this is XWayland.
  setenv("GDK_BACKEND", "x11", 1);
  // The pet page leaves a little garbage with every frame, and JavaScriptCore's own schedule
  // lets it pile up for about 25 minutes (20 MB of heap growing to 48 MB, with the native
  // memory its objects hold) before one collection takes it back. A full collection every 200
  // allocation slow paths (every half minute or so at idle, pauses under 10 ms) keeps the heap
  // near its live size. The web processes inherit it; a value already set wins, so 0 turns it
  // off. Set here, before GTK, WebKit and this program start their threads (only one of
  // JavaScriptCore's, started as the library loads, runs this early): a setenv moves the
  // environment under any thread that is reading it.
  setenv("JSC_slowPathAllocsBetweenGCs", "200", 0);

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
    // Developer switch: the accessory placement tools stay closed unless asked for.
    const char* editing = std::getenv("LUMO_ACCESSORY_EDITING");
    lumo::ShellOptions options;
    options.accessory_editing = editing && std::strcmp(editing, "1") == 0;
    lumo::Shell shell(**host, lumo::app_catalog(), options);
    for (auto& module : lumo::app_modules(**host)) {
      if (auto s = shell.add_module(std::move(module)); !s) {
        std::fprintf(stderr, "[lumo] start-up failed: %s\n", s.error().c_str());
        return 1;
      }
    }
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
