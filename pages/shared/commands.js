// The names of every command the core answers and every event that crosses the
// event bus. Pages take names from here, never from string literals; the core's
// tests hold its own tables against this file.

/** Commands: a page asks, the core answers once. */
export const COMMANDS = Object.freeze({
  quitApp: 'quit_app',
  syncTray: 'sync_tray',
  setMainAlwaysOnTop: 'set_main_always_on_top',
  setMainClickThrough: 'set_main_click_through',
  setAutostart: 'set_autostart',
  getAutostart: 'get_autostart',
  openSettings: 'open_settings',
  searchStartupSettings: 'search_startup_settings',
  prepareSearchWindow: 'prepare_search_window',
  prepareSettingsWindow: 'prepare_settings_window',
  showPreparedWindow: 'show_prepared_window',
  resizeSearch: 'resize_search',
  closeCommand: 'close_command',
  accessoryEditingEnabled: 'accessory_editing_enabled',
  indexApps: 'index_apps',
  appIcon: 'app_icon',
  launchApp: 'launch_app',
  companionRestore: 'companion_restore',
  companionStart: 'companion_start',
  companionPause: 'companion_pause',
  companionResume: 'companion_resume',
  companionCheckpoint: 'companion_checkpoint',
  companionFinalize: 'companion_finalize',
  companionOverview: 'companion_overview',
  companionDays: 'companion_days',
  companionSessions: 'companion_sessions',
  companionDetail: 'companion_detail',
  affinityOverview: 'affinity_overview',
  affinityHistory: 'affinity_history',
  affinityEntries: 'affinity_entries',
  affinitySettlement: 'affinity_settlement',
  affinityPageData: 'affinity_page_data',
  backupExport: 'backup_export',
  backupPreview: 'backup_preview',
  backupImport: 'backup_import',
  backupPending: 'backup_pending',
  backupAck: 'backup_ack',
});

/** Events: broadcast to every listener in both pages. Payload shape after each name. */
export const EVENTS = Object.freeze({
  // null
  companionshipUpdated: 'companionship-updated',
  // null
  affinityUpdated: 'affinity-updated',
  // string: error text
  companionshipSaveError: 'companionship-save-error',
  // string: the item id always_on_top, click_through or autostart
  trayAction: 'tray-action',
  // null
  searchFocusInput: 'search-focus-input',
  // null
  searchOpenSettings: 'search-open-settings',
  // null
  searchOpenSettingsRequest: 'search-open-settings-request',
  // bool
  searchSettingsVisibility: 'search-settings-visibility',
  // {key: "alwaysOnTop" or "clickThrough", value: bool}
  lumoPrefRequest: 'lumo-pref-request',
  // {key, value} as above
  lumoPrefState: 'lumo-pref-state',
  // message object with type "query", "select", "save", "retry" or "state"
  lumoCharacter: 'lumo-character',
  // array of reminder items
  remindersChanged: 'reminders-changed',
  // null
  accessoriesRequest: 'accessories-request',
  // {characterId, epoch, items}
  accessoriesState: 'accessories-state',
  // {id, characterId, epoch, action}
  accessoriesAction: 'accessories-action',
  // {id, characterId, epoch}
  accessoriesEdit: 'accessories-edit',
  // {characterId, epoch, name, data, slot}
  accessoriesImport: 'accessories-import',
  // string
  accessoriesError: 'accessories-error',
  // null
  backupRestored: 'backup-restored',
  // {lowPower: bool}: the settings page asks the pet page to change its pace
  lumoPowerRequest: 'lumo-power-request',
  // {lowPower: bool}, after each change
  lumoPowerState: 'lumo-power-state',
  // {seen: bool}: to the window that asked (window.watch_seen) only
  windowSeen: 'window-seen',
});
