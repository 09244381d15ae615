// One JSON value in page storage. A stored text that does not parse or has the
// wrong shape is reported once, read as the default, and never written over, so that
// nothing the user kept is lost to a bad read.

export class StoredValue {
  /**
   * @param {Storage} storage
   * @param {string} key
   * @param {(value: unknown) => any} read turns a parsed value into ours, or returns undefined when it has the wrong shape
   * @param {() => any} fallback
   */
  constructor(storage, key, read, fallback) {
    this.storage = storage;
    this.key = key;
    this.readShape = read;
    this.fallback = fallback;
    this.unreadable = false;
  }

  load() {
    let text = null;
    try {
      text = this.storage.getItem(this.key);
    } catch (error) {
      console.warn(`[search] reading ${this.key} failed`, error);
      return this.fallback();
    }
    this.unreadable = false;
    if (text === null) return this.fallback();
    let value;
    try {
      value = this.readShape(JSON.parse(text));
    } catch {
      value = undefined;
    }
    if (value === undefined) {
      this.unreadable = true;
      console.warn(`[search] ${this.key} is unreadable; it is kept and not written over`);
      return this.fallback();
    }
    return value;
  }

  /** Writes the value and reads it back; throws when that fails or the stored text is unreadable. */
  save(value) {
    if (this.unreadable) throw new Error(`${this.key} holds an unreadable value`);
    const text = JSON.stringify(value);
    this.storage.setItem(this.key, text);
    if (this.storage.getItem(this.key) !== text) throw new Error(`${this.key} did not read back`);
  }
}
