// Serialises switching between the search panel and the settings view: a switch
// holds the guard, and it stays held for a short grace once the switch has ended, so
// a second press that arrives meanwhile is dropped.
export const GUARD_GRACE_MS = 120;

export class TransitionGuard {
  constructor({ setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (id) => clearTimeout(id) } = {}) {
    this.setTimer = setTimer;
    this.clearTimer = clearTimer;
    this.held = false;
    this.timer = null;
  }

  /** Takes the guard; false when it is already held (the caller then does nothing). */
  take() {
    if (this.held) return false;
    this.held = true;
    return true;
  }

  /** The switch has ended: the guard is let go after the grace. */
  releaseLater() {
    this.clearTimer(this.timer);
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.held = false;
    }, GUARD_GRACE_MS);
  }

  dispose() {
    this.clearTimer(this.timer);
    this.timer = null;
  }
}
