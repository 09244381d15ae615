#pragma once
// The names that cross between the pages and the core: every command the core
// answers and every event on the bus. The pages hold the same lists in
// pages/shared/commands.js; a test keeps the two equal.
//
// A Catalog is the set of names a registry and an emitter accept. The application's
// is app_catalog(); a test may build a wider one for a module of its own.

#include <span>
#include <string_view>
#include <vector>

namespace lumo {

// Every command, in the order of the pages' table.
inline constexpr std::string_view kCommandNames[] = {
    "quit_app", "sync_tray", "set_main_always_on_top", "set_main_click_through", "set_autostart", "get_autostart",
    "open_settings", "search_startup_settings", "prepare_search_window", "prepare_settings_window",
    "show_prepared_window", "resize_search", "close_command", "accessory_editing_enabled", "index_apps", "app_icon",
    "launch_app", "companion_restore", "companion_start", "companion_pause", "companion_resume",
    "companion_checkpoint", "companion_finalize", "companion_overview", "companion_days", "companion_sessions",
    "companion_detail", "affinity_overview", "affinity_history", "affinity_entries", "affinity_settlement",
    "affinity_page_data", "backup_export", "backup_preview", "backup_import", "backup_pending", "backup_ack",
};

// Every event of the bus. Core emitters name them through these constants.
namespace events {
inline constexpr std::string_view kCompanionshipUpdated = "companionship-updated";    // null
inline constexpr std::string_view kAffinityUpdated = "affinity-updated";              // null
inline constexpr std::string_view kCompanionshipSaveError = "companionship-save-error";  // string: error text
// string: the item id always_on_top, click_through or autostart
inline constexpr std::string_view kTrayAction = "tray-action";
inline constexpr std::string_view kSearchFocusInput = "search-focus-input";                      // null
inline constexpr std::string_view kSearchOpenSettings = "search-open-settings";                  // null
inline constexpr std::string_view kSearchOpenSettingsRequest = "search-open-settings-request";   // null
inline constexpr std::string_view kSearchSettingsVisibility = "search-settings-visibility";      // bool
// {key: "alwaysOnTop" or "clickThrough", value: bool}
inline constexpr std::string_view kLumoPrefRequest = "lumo-pref-request";
inline constexpr std::string_view kLumoPrefState = "lumo-pref-state";  // {key, value} as above
// message object with type "query", "select", "save", "retry" or "state"
inline constexpr std::string_view kLumoCharacter = "lumo-character";
inline constexpr std::string_view kRemindersChanged = "reminders-changed";      // array of reminder items
inline constexpr std::string_view kAccessoriesRequest = "accessories-request";  // null
inline constexpr std::string_view kAccessoriesState = "accessories-state";      // {characterId, epoch, items}
inline constexpr std::string_view kAccessoriesAction = "accessories-action";    // {id, characterId, epoch, action}
inline constexpr std::string_view kAccessoriesEdit = "accessories-edit";        // {id, characterId, epoch}
// {characterId, epoch, name, data, slot}
inline constexpr std::string_view kAccessoriesImport = "accessories-import";
inline constexpr std::string_view kAccessoriesError = "accessories-error";  // string
inline constexpr std::string_view kBackupRestored = "backup-restored";      // null
// {lowPower: bool}: the settings page asks the pet page to change its pace
inline constexpr std::string_view kLumoPowerRequest = "lumo-power-request";
inline constexpr std::string_view kLumoPowerState = "lumo-power-state";  // {lowPower: bool}, after each change
// {seen: bool}: to the window that asked (window.watch_seen) only
inline constexpr std::string_view kWindowSeen = "window-seen";
// string: the accelerator. Sent when a shortcut that a page registered through the
// host operations is pressed; not one of the pages' table, since no page names it.
inline constexpr std::string_view kGlobalShortcut = "global-shortcut";
}  // namespace events

// The events of the pages' table, in its order.
inline constexpr std::string_view kEventNames[] = {
    events::kCompanionshipUpdated, events::kAffinityUpdated, events::kCompanionshipSaveError, events::kTrayAction,
    events::kSearchFocusInput, events::kSearchOpenSettings, events::kSearchOpenSettingsRequest,
    events::kSearchSettingsVisibility, events::kLumoPrefRequest, events::kLumoPrefState, events::kLumoCharacter,
    events::kRemindersChanged, events::kAccessoriesRequest, events::kAccessoriesState, events::kAccessoriesAction,
    events::kAccessoriesEdit, events::kAccessoriesImport, events::kAccessoriesError, events::kBackupRestored,
    events::kLumoPowerRequest, events::kLumoPowerState, events::kWindowSeen,
};

struct Catalog {
  std::vector<std::string_view> commands;
  std::vector<std::string_view> events;

  bool has_command(std::string_view name) const;
  bool has_event(std::string_view name) const;
};

// The application's names: kCommandNames, and kEventNames plus events::kGlobalShortcut.
const Catalog& app_catalog();

}  // namespace lumo
