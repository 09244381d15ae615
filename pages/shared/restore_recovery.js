// Finishing a backup restore at page start. A backup import replaces the core's
// archive at once but leaves the pages' own settings (preferences, reminders,
// favourites) pending; every page start applies them to local storage, brings the
// autostart registration in line and acknowledges the restore to the core. Both pages
// run this under one Web Lock, so the second waits and then finds nothing pending.
//
// Importing this module registers the step with the boot gate.
import { COMMANDS, EVENTS } from './commands.js';
import { addStartupStep, invoke, isHost, listen } from './glue.js';

/** The exclusive Web Lock both pages take around the recovery. */
export const RESTORE_LOCK_NAME = 'lumo-backup-recovery';

/** Page storage key of each backed-up section. */
export const SECTION_KEYS = Object.freeze({
  prefs: 'lumo.prefs.v1',
  reminders: 'lumo.reminders.v1',
  favorites: 'lumo.search.favorites.v1',
});

const SECTION_DEFAULTS = Object.freeze({ prefs: () => ({}), reminders: () => [], favorites: () => [] });

export const READ_PENDING_FAILED = '读取恢复任务失败：';
export const AUTOSTART_FAILED = '恢复开机自启设置失败：';
export const AUTOSTART_MISMATCH = '系统返回的自启状态与备份不一致';
export const ACK_FAILED = '确认恢复结果写盘失败：';

function errorText(error) {
  if (typeof error === 'string') return error;
  return error?.message ?? String(error);
}

async function applyAutostart(wanted) {
  try {
    if ((await invoke(COMMANDS.getAutostart)) === wanted) return;
    if ((await invoke(COMMANDS.setAutostart, { enabled: wanted })) !== wanted) throw AUTOSTART_MISMATCH;
  } catch (error) {
    throw AUTOSTART_FAILED + errorText(error);
  }
}

// Failures are thrown as text: the boot gate shows them as they are.
async function recoverPendingRestore(storage) {
  let pending;
  try {
    pending = await invoke(COMMANDS.backupPending);
  } catch (error) {
    throw READ_PENDING_FAILED + errorText(error);
  }
  if (pending == null) return;

  const data = pending.data ?? {};
  for (const [section, key] of Object.entries(SECTION_KEYS)) {
    if (Object.hasOwn(data, section)) storage.setItem(key, JSON.stringify(data[section]));
  }
  const autostart = data.prefs?.autostart;
  if (typeof autostart === 'boolean') await applyAutostart(autostart);

  try {
    await invoke(COMMANDS.backupAck, { id: pending.id });
  } catch (error) {
    throw ACK_FAILED + errorText(error);
  }
}

let reloading = false;

/** True once a restore was announced and this page's reload for it has begun. */
export function reloadingForRestore() {
  return reloading;
}

/**
 * The start-up step: subscribes the page to `backup-restored` (which reloads it, so
 * that the step runs again) and finishes a pending restore. Host only.
 * @param {{storage?: Storage, locks?: LockManager | null, reload?: () => void}} [env]
 */
export async function restoreRecovery(env = {}) {
  if (!isHost()) return;
  const storage = env.storage ?? globalThis.localStorage;
  const locks = env.locks !== undefined ? env.locks : globalThis.navigator?.locks ?? null;
  const reload = env.reload ?? (() => globalThis.location.reload());
  await listen(EVENTS.backupRestored, () => {
    reloading = true;
    reload();
  });
  if (locks) {
    await locks.request(RESTORE_LOCK_NAME, { mode: 'exclusive' }, () => recoverPendingRestore(storage));
  } else {
    await recoverPendingRestore(storage);
  }
}

/**
 * The pages' settings as a backup carries them: {prefs, reminders, favorites} from
 * local storage (defaults for absent keys) with prefs.autostart set to the core's
 * answer. Rejects when a stored value is not valid JSON rather than sending a default.
 * @param {Storage} [storage]
 */
export async function uiSnapshot(storage = globalThis.localStorage) {
  const ui = {};
  for (const [section, key] of Object.entries(SECTION_KEYS)) {
    const text = storage.getItem(key);
    ui[section] = text === null ? SECTION_DEFAULTS[section]() : JSON.parse(text);
  }
  const autostart = await invoke(COMMANDS.getAutostart);
  if (ui.prefs !== null && typeof ui.prefs === 'object' && !Array.isArray(ui.prefs)) ui.prefs.autostart = autostart;
  return ui;
}

addStartupStep(() => restoreRecovery());
