// The pet window's preferences (always on top, click-through) and the start-at-login
// state, kept in step with the tray and the settings page. The page owns the two
// stored preferences; start at login lives in the system and is read when needed.
import { EVENTS, COMMANDS } from '../../shared/commands.js';
import { showToast } from '../menus/toast.js';
import { reloadingForRestore } from '../../shared/restore_recovery.js';

export const PREFS_KEY = 'lumo.prefs.v1';
export const DEFAULT_PREFS = Object.freeze({ alwaysOnTop: true, clickThrough: false });
const PREF_KEYS = ['alwaysOnTop', 'clickThrough'];

/**
 * The stored preferences: each field taken only when it is a boolean, the defaults
 * otherwise. `unreadable` is set when the stored text is not JSON (or not an object),
 * which the page must not save over.
 * @returns {{prefs: {alwaysOnTop: boolean, clickThrough: boolean}, unreadable: Error | null}}
 */
export function readPrefs(storage) {
  const prefs = { ...DEFAULT_PREFS };
  let text = null;
  try {
    text = storage.getItem(PREFS_KEY);
    if (text === null) return { prefs, unreadable: null };
    const stored = JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
      throw new TypeError(`${PREFS_KEY} is not an object`);
    }
    for (const key of PREF_KEYS) if (typeof stored[key] === 'boolean') prefs[key] = stored[key];
    return { prefs, unreadable: null };
  } catch (error) {
    return { prefs, unreadable: error };
  }
}

/** Writes exactly the two preferences and reads them back; throws when they did not stick. */
export function writePrefs(storage, prefs) {
  const text = JSON.stringify({ alwaysOnTop: prefs.alwaysOnTop, clickThrough: prefs.clickThrough });
  storage.setItem(PREFS_KEY, text);
  if (storage.getItem(PREFS_KEY) !== text) throw new Error(`${PREFS_KEY} did not read back as written`);
}

/** What a `tray-action` payload toggles. */
const TRAY_KEYS = Object.freeze({ always_on_top: 'alwaysOnTop', click_through: 'clickThrough', autostart: 'autostart' });

export class WindowPrefs {
  /**
   * @param {{
   *   ops: object, storage?: Storage, invoke: Function, emit: Function, listen: Function,
   *   probe: {runNext: () => void, forget: () => void, passThroughNow: () => Promise<void>} | null,
   *   lock: {held: boolean}, onAutostartChanged?: (on: boolean) => void,
   * }} o
   */
  constructor({ ops, storage = localStorage, invoke, emit, listen, probe, lock, onAutostartChanged = () => {},
    reloading = reloadingForRestore }) {
    this.reloading = reloading;
    this.ops = ops;
    this.storage = storage;
    this.invoke = invoke;
    this.emit = emit;
    this.listen = listen;
    this.probe = probe;
    this.lock = lock;
    this.onAutostartChanged = onAutostartChanged;
    const { prefs, unreadable } = readPrefs(storage);
    this.prefs = prefs;
    // A stored value we could not read is kept as it is, never written over.
    this.unreadable = unreadable;
    if (unreadable) console.error('[Lumo] 读取窗口偏好失败，用默认值：', unreadable);
    this.autostart = false;
    this.unlisten = [];
    this.disposed = false;
  }

  get clickThrough() {
    return this.prefs.clickThrough;
  }

  /** Listens for the tray and the settings page, then re-texts the tray with the real states. */
  async start() {
    await this.registerListeners();
    this.autostart = await this.readAutostart();
    await this.syncTray();
  }

  async registerListeners() {
    const handlers = [
      [EVENTS.trayAction, (e) => this.onTrayAction(e.payload)],
      [EVENTS.lumoPrefRequest, (e) => this.onPrefRequest(e.payload)],
      [EVENTS.searchSettingsVisibility, (e) => this.onSettingsVisibility(e.payload)],
    ];
    try {
      for (const [event, handler] of handlers) {
        const off = await this.listen(event, (e) => this.guard(() => handler(e)));
        if (this.disposed) off();
        else this.unlisten.push(off);
      }
    } catch (error) {
      console.error('[Lumo] 托盘事件监听失败：', error);
    }
  }

  // An event handler's failure is logged; it never escapes into the event bus.
  guard(fn) {
    Promise.resolve().then(fn).catch((error) => console.error('[Lumo] 窗口偏好处理失败：', error));
  }

  async readAutostart() {
    try {
      return (await this.ops.autostartEnabled()) === true;
    } catch {
      return false;
    }
  }

  async syncTray() {
    try {
      await this.invoke(COMMANDS.syncTray, {
        alwaysOnTop: this.prefs.alwaysOnTop, clickThrough: this.prefs.clickThrough, autostart: this.autostart,
      });
    } catch (error) {
      console.error('[Lumo] 同步托盘菜单失败：', error);
    }
  }

  onTrayAction(payload) {
    const key = TRAY_KEYS[payload];
    if (!key) return null;
    const current = key === 'autostart' ? this.autostart : this.prefs[key];
    return this.setPreference(key, !current);
  }

  onPrefRequest(payload) {
    const key = payload?.key;
    if (!PREF_KEYS.includes(key) || typeof payload.value !== 'boolean') return null;
    return this.setPreference(key, payload.value);
  }

  async onSettingsVisibility(visible) {
    // A restore was just committed and this page is about to reload with the restored
    // preferences: what it holds now is the state from before the restore, and the
    // settings page would store it over the restored record.
    if (this.reloading()) return;
    if (visible === true) {
      try {
        await this.ops.setIgnoreCursorEvents(false);
      } catch (error) {
        console.error('[Lumo] 窗口接收输入失败：', error);
      }
      for (const key of PREF_KEYS) await this.announce(key);
    } else if (visible === false) {
      // The settings pages made the whole window take input behind the probe's back:
      // once they close, the next probe applies its own decision again, so the empty
      // part of the window passes clicks through without waiting for the cursor to
      // cross the pet.
      this.probe?.forget();
      await this.applyClickThrough();
    }
  }

  /** Sets one preference (`alwaysOnTop`, `clickThrough` or `autostart`) and brings everything in step. */
  async setPreference(key, value) {
    if (key === 'autostart') {
      try {
        await this.ops.setAutostart(value);
      } catch (error) {
        showToast(`开机自启没改成：${messageOf(error)}`);
      }
      this.autostart = await this.readAutostart();
      await this.syncTray();
      this.onAutostartChanged(this.autostart);
      return;
    }
    if (!PREF_KEYS.includes(key)) return;
    this.prefs[key] = value;
    this.save();
    if (key === 'alwaysOnTop') {
      try {
        await this.ops.setAlwaysOnTop(value);
      } catch (error) {
        console.error('[Lumo] 设置窗口置顶失败：', error);
      }
    } else {
      await this.applyClickThrough();
    }
    await this.syncTray();
    await this.announce(key);
  }

  save() {
    try {
      if (this.unreadable) throw new Error(`${PREFS_KEY} holds a value that could not be read; it is kept as it is`);
      writePrefs(this.storage, this.prefs);
    } catch (error) {
      console.error('[Lumo] 保存窗口偏好失败：', error);
    }
  }

  async announce(key) {
    try {
      await this.emit(EVENTS.lumoPrefState, { key, value: this.prefs[key] });
    } catch (error) {
      console.error('[Lumo] 同步设置页开关失败：', error);
    }
  }

  /** Click-through off: the probe decides on the next frame. On: pass input through at once unless the lock holds. */
  async applyClickThrough() {
    if (!this.prefs.clickThrough) {
      this.probe?.runNext();
      return;
    }
    if (!this.lock.held) await this.probe?.passThroughNow();
  }

  dispose() {
    this.disposed = true;
    for (const off of this.unlisten) off();
    this.unlisten = [];
  }
}

function messageOf(error) {
  return typeof error === 'string' ? error : (error?.message ?? String(error));
}
