// The settings page's copy of the window preferences record. A record that cannot be
// read shows as empty and is never written over: changes then live in memory only.
export const PREFS_KEY = 'lumo.prefs.v1';

export class PrefsRecord {
  /** @param {Storage} storage */
  constructor(storage) {
    this.storage = storage;
    this.values = {};
    this.unreadable = null;
    this.reload();
  }

  /** Reads the stored record again (another page or a restore may have changed it). */
  reload() {
    this.unreadable = null;
    try {
      const text = this.storage.getItem(PREFS_KEY);
      const parsed = text === null ? {} : JSON.parse(text);
      if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
        throw new TypeError(`${PREFS_KEY} is not an object`);
      }
      this.values = parsed;
    } catch (error) {
      this.values = {};
      this.unreadable = error;
      console.warn('[settings] preferences unreadable; shown as empty and not saved over', error);
    }
  }

  /** The boolean under `key`; anything but true reads as false. */
  get(key) {
    return this.values[key] === true;
  }

  /** Sets `key` and writes the record back, keeping every other key as stored. */
  set(key, value) {
    if (!this.unreadable) this.reload();
    this.values = { ...this.values, [key]: value };
    if (this.unreadable) return;
    try {
      this.storage.setItem(PREFS_KEY, JSON.stringify(this.values));
    } catch (error) {
      console.warn('[settings] saving preferences failed', error);
    }
  }
}
