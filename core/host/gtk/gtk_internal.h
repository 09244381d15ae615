#pragma once
// Shared between the GTK host's translation units; not part of the host interface.
// One file per concern: gtk_host.cpp (loop, dispatch, page messages, events),
// windows.cpp (WebWindow and window creation), scheme.cpp (lumo://app), tray.cpp,
// hotkey.cpp, monitors.cpp (monitors, pointer, focused window), opener.cpp,
// autostart_xdg.cpp, page_boundary.cpp, downloads.cpp, automation.cpp, visibility.cpp
// (whether the user can see a window) with covered.cpp (the geometry of it).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/gtk/gtk_host.h"
#include "core/host/gtk/web_window.h"
#include "core/host/host_base.h"

namespace lumo::gtkhost {

template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree<char>>;

// The message of `e` (freed), or "unknown error".
std::string error_text(GError* e);

inline Rect scaled(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

struct TrayItemHandle {
  std::string id;
  GtkWidget* item;
};

class GtkHost : public HostBase {
 public:
  explicit GtkHost(GtkHostConfig config);
  ~GtkHost() override;

  void exit(int status) override;
  void dispatch(std::function<void()> fn) override;

  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> monitor_at(int x, int y) override;
  std::optional<Rect> foreground_window_rect() override;
  std::pair<int, int> cursor_position() override;

  Status create_tray(const TraySpec& spec) override;
  Status set_tray_label(std::string_view item_id, std::string_view label) override;
  Status register_hotkey(std::string_view accelerator, std::function<void()> handler) override;
  bool is_hotkey_registered(std::string_view accelerator) override;
  Status unregister_hotkey(std::string_view accelerator) override;
  AutostartService& autostart() override { return *autostart_; }
  Status open_uri(std::string_view uri) override;
  Status reveal_file(std::string_view path) override;

  // --- for the windows, scheme handler and automation channel (UI thread) ---
  WebWindow* web_window(std::string_view label) { return static_cast<WebWindow*>(window(label)); }
  using HostBase::window_labels;
  using HostBase::receive_message;
  using HostBase::close_requested;
  // The toolkit destroyed the window of `label`.
  void window_destroyed(const std::string& label) { (void)window_gone(label); }
  const std::vector<TrayItemHandle>& tray_items() const { return tray_items_; }
  const TraySpec& tray_spec() const { return tray_spec_; }
  bool activate_tray_item(const std::string& id);
  void tray_item_chosen(const std::string& id);
  const GtkHostConfig& config() const { return config_; }
  static Monitor monitor_info(GdkMonitor* m);

 private:
  Status begin() override;
  Status started() override;
  int loop() override;
  Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec) override;
  void destroy_window(Window& w) override;
  void deliver(Window& w, const std::string& script) override;

  GtkHostConfig config_;
  WebKitWebContext* context_ = nullptr;
  int exit_status_ = 0;
  bool running_ = false;

  // Tray.
  void* indicator_ = nullptr;  // AppIndicator*
  GtkWidget* tray_menu_ = nullptr;
  std::vector<TrayItemHandle> tray_items_;
  TraySpec tray_spec_;

  std::unique_ptr<AutostartService> autostart_;
  std::unique_ptr<class Automation> automation_;
};

// --- key_events.cpp ---
// Keeps the web views' view of the keys down true across a window hiding (see there):
// once for the program, and once for each toplevel.
void install_key_watch();
void mend_lost_key_releases(GtkWidget* toplevel);

// --- scheme.cpp ---
// Serves lumo://app/... from config().serve, as a secure, CORS-enabled scheme.
void register_app_scheme(WebKitWebContext* context, GtkHost& host);

// --- downloads.cpp ---
// Saves every download of the context's views into the desktop's download folder.
void save_downloads(WebKitWebContext* context);
// `folder`/`name`, or, when that exists, `folder`/`stem (n)ext` with the first free n.
std::string unique_download_path(const std::string& folder, std::string name,
                                 const std::function<bool(const std::string&)>& exists);

// --- gtk_host.cpp ---
// Connects the view's "lumo" message handler (with reply) to the host.
void connect_page_messages(WebKitUserContentManager* content, WebWindow& w, GtkHost& host);

// Test automation over a Unix socket; see tests/e2e/README.md for the protocol.
class Automation {
 public:
  static Result<std::unique_ptr<Automation>> start(GtkHost& host, const std::string& path);
  ~Automation();

 private:
  explicit Automation(GtkHost& host) : host_(host) {}
  GtkHost& host_;
  GSocketService* service_ = nullptr;
  std::string path_;
  friend struct AutomationSession;
};

std::unique_ptr<AutostartService> make_xdg_autostart(const std::string& app_id);

// --- page_boundary.cpp ---
// True for the program's own documents: lumo://app/... (WebKit's canonical form).
bool is_app_address(std::string_view uri);
// An object address (blob:) made by one of the program's own documents.
bool is_app_object_address(std::string_view uri);
// A document-start script for the top frame of the program's own documents only.
WebKitUserScript* app_user_script(const std::string& source);
// Keeps `view` on the program's own documents (a link to the web goes to the desktop's
// browser through `host`, anything else is refused and logged) and refuses whatever
// is dragged onto it from outside the program.
void guard_web_view(WebKitWebView* view, GtkHost& host);

// Creates a listening Unix socket at `path` that only its owner may connect to,
// without touching the process's umask (other threads create files meanwhile).
Result<GSocket*> listen_owner_only(const std::string& path);

}  // namespace lumo::gtkhost
