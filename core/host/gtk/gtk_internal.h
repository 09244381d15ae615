#pragma once
// Shared between the GTK host's translation units; not part of the host interface.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/gtk/gtk_host.h"

namespace lumo::gtkhost {

class GtkHost;

class WebWindow : public Window {
 public:
  WebWindow(GtkHost& host, const WindowSpec& spec, WebKitWebView* view, GtkWidget* window);
  ~WebWindow() override;

  const std::string& label() const override { return spec_.label; }
  const std::string& title() const override { return spec_.title; }
  bool is_visible() const override;
  bool is_focused() const override;
  bool is_always_on_top() const override { return on_top_; }
  bool ignores_cursor_events() const override { return pass_through_; }
  double scale_factor() const override;
  Rect outer_rect() const override;
  Rect inner_rect() const override;
  Status show() override;
  Status hide() override;
  Status focus() override;
  Status close() override;
  Status set_always_on_top(bool on) override;
  Status set_ignore_cursor_events(bool on) override;
  Status set_position(int x, int y) override;
  Status set_inner_size(double w, double h) override;
  Status start_dragging() override;
  Status toggle_maximize() override;
  std::optional<Monitor> current_monitor() const override;

  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  void apply_pass_through();

 private:
  GtkHost& host_;
  WindowSpec spec_;
  WebKitWebView* view_;
  GtkWidget* window_;
  bool on_top_;
  bool pass_through_ = false;
};

struct TrayItemHandle {
  std::string id;
  GtkWidget* item;
};

class GtkHost : public Host {
 public:
  explicit GtkHost(GtkHostConfig config);
  ~GtkHost() override;

  Result<int> run(const std::vector<WindowSpec>& declared, HostCallbacks callbacks) override;
  void exit(int status) override;
  void dispatch(std::function<void()> fn) override;
  void spawn(std::function<void()> fn) override;
  void spawn_blocking(std::function<void()> fn) override;
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;

  Window* window(std::string_view label) override;
  Result<Window*> create_window(const WindowSpec& spec) override;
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

  // --- for the window, scheme handler and automation channel (UI thread) ---
  WebWindow* web_window(std::string_view label);
  std::vector<std::string> window_labels() const;
  const HostCallbacks& callbacks() const { return callbacks_; }
  void window_destroyed(const std::string& label);
  const std::vector<TrayItemHandle>& tray_items() const { return tray_items_; }
  const TraySpec& tray_spec() const { return tray_spec_; }
  bool activate_tray_item(const std::string& id);
  const GtkHostConfig& config() const { return config_; }
  static Monitor monitor_info(GdkMonitor* m);

 private:
  void deliver(WebWindow* w, const std::string& script);
  void start_pool();

  GtkHostConfig config_;
  HostCallbacks callbacks_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  int exit_status_ = 0;
  bool running_ = false;

  // Tray.
  void* indicator_ = nullptr;  // AppIndicator*
  GtkWidget* tray_menu_ = nullptr;
  std::vector<TrayItemHandle> tray_items_;
  TraySpec tray_spec_;

  // Hotkeys: accelerator -> handler (owned here; keybinder keeps a raw pointer).
  std::map<std::string, std::unique_ptr<std::function<void()>>> hotkeys_;
  std::unique_ptr<AutostartService> autostart_;

  struct Pool;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<class Automation> automation_;
};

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
