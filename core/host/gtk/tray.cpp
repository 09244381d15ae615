// The tray icon (StatusNotifierItem through libayatana-appindicator) and its menu.

#include <libayatana-appindicator/app-indicator.h>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

// Puts an icon with a menu in the tray and reports the chosen entry to the host's on_tray_item
// callback by its id. create_tray builds the menu and fills tray_items_, which the label change
// and the programmatic activation search, so neither finds an entry before it has run. A user's
// click and activate_tray_item share one path: the "activate" signal, then tray_item_chosen.
void on_tray_activate(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "lumo-id"));
  if (id) static_cast<GtkHost*>(data)->tray_item_chosen(id);
}

}  // namespace

void GtkHost::tray_item_chosen(const std::string& id) {
  if (callbacks().on_tray_item) callbacks().on_tray_item(id);
}

Status GtkHost::create_tray(const TraySpec& spec) {
  // AppIndicator takes icons by file; write the compiled-in image where it can read it.
  std::string dir = config_.cache_dir + "/tray";
  // A directory that already exists counts as success, so later starts pass here too.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return Err{"cannot create " + dir};
  // The pixbuf borrows the pixels, so spec must stay alive until the save below is done. Rows are
  // packed at four bytes a pixel: a width of 32 gives a stride of 128.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(spec.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, spec.width, spec.height,
                                               spec.width * 4, nullptr, nullptr);
  if (!pixbuf) return Err{"cannot build the tray image"};
  std::string icon_name = config_.app_id + "-tray";
  std::string file = dir + "/" + icon_name + ".png";
  GError* err = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &err, nullptr);
  g_object_unref(pixbuf);
  if (!saved) return Err{"cannot write the tray image: " + error_text(err)};

  GtkWidget* menu = gtk_menu_new();
  if (!menu) return Err{"cannot create the tray menu"};
  // The old entries point into the previous menu and must not be found by id any more.
  tray_items_.clear();
  for (const auto& item : spec.items) {
    // An empty id means a separator, which gets no handler and no place in tray_items_.
    GtkWidget* w = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    if (!w) return Err{"cannot create the tray menu item " + item.id};
    if (!item.id.empty()) {
      // The item owns a copy of the id, so the click handler does not depend on spec; g_free runs
      // when the item goes.
      g_object_set_data_full(G_OBJECT(w), "lumo-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(on_tray_activate), this);
      tray_items_.push_back({item.id, w});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);

  AppIndicator* ind = app_indicator_new_with_path(spec.id.empty() ? config_.app_id.c_str() : (config_.app_id + "-" + spec.id).c_str(),
                                                  icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  if (!ind) return Err{"cannot create the tray icon"};
  app_indicator_set_title(ind, spec.tooltip.c_str());
  app_indicator_set_menu(ind, GTK_MENU(menu));
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = ind;
  tray_menu_ = menu;
  tray_spec_ = spec;
  return Ok();
}

Status GtkHost::set_tray_label(std::string_view item_id, std::string_view label) {
  for (auto& it : tray_items_)
    if (it.id == item_id) {
      // GTK needs a zero-terminated string, which a string_view does not promise.
      std::string l(label);
      gtk_menu_item_set_label(GTK_MENU_ITEM(it.item), l.c_str());
      return Ok();
    }
  return Err{"no tray item " + std::string(item_id)};
}

bool GtkHost::activate_tray_item(const std::string& id) {
  for (auto& it : tray_items_)
    if (it.id == id) {
      // Emits the signal at once, so the callback has run by the time this returns true.
      gtk_menu_item_activate(GTK_MENU_ITEM(it.item));
      return true;
    }
  return false;
}

}  // namespace lumo::gtkhost
