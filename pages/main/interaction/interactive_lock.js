// The pet window must take pointer input while any open layer needs it (a menu, a
// dialog, the reminder capsule, the camera view editor, a press in progress...).
// Each layer holds the lock under its own name while it is open; the cursor probe
// reads `held` every time it decides whether the window passes clicks through.

export class InteractiveLock {
  constructor() {
    this.holders = new Set();
    this.listeners = new Set();
  }

  /** True while at least one layer holds the lock. */
  get held() {
    return this.holders.size > 0;
  }

  /** Holds (`on` true) or releases the lock for `name`; holding twice is one hold. */
  set(name, on) {
    const before = this.holders.size > 0;
    if (on) this.holders.add(name);
    else this.holders.delete(name);
    const after = this.holders.size > 0;
    if (before !== after) for (const fn of this.listeners) fn(after);
  }

  /** Holds the lock for `name`; returns the function that releases it. */
  hold(name) {
    this.set(name, true);
    return () => this.set(name, false);
  }

  /** Calls `fn(held)` whenever `held` changes; returns the remover. */
  onChange(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  dispose() {
    this.holders.clear();
    this.listeners.clear();
  }
}
