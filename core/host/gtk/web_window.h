#pragma once
// One top-level GTK window holding one WebKit web view: visibility, focus, position,
// size, keep-above, input pass-through and the monitor it is on. Every operation on
// a window the pages or the core ask for lands here (windows.cpp). UI thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/host/host.h"

namespace lumo::gtkhost {

class GtkHost;
class SeenWatch;  // visibility.cpp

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
  Status watch_seen(std::function<void(bool seen)> on_change) override;
  void when_inner_height(int physical_height, std::chrono::milliseconds limit, std::function<void()> then) override;

  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  // Applies the input shape the pass-through flag asks for (again after realize).
  void apply_pass_through();

 private:
  GtkHost& host_;
  WindowSpec spec_;
  WebKitWebView* view_;
  GtkWidget* window_;
  bool on_top_;
  bool pass_through_ = false;
  struct SeenWatchDelete {
    void operator()(SeenWatch* watch) const;
  };
  std::unique_ptr<SeenWatch, SeenWatchDelete> seen_;
};

// The window a GTK toplevel belongs to, if it is one of ours.
WebWindow* web_window_of(GtkWidget* toplevel);

}  // namespace lumo::gtkhost
