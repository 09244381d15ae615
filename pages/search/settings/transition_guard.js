// Serialises switching between the search panel and the settings view: a switch
// holds the guard, and it stays held for a short grace once the switch has ended, so
// a second press that arrives meanwhile is dropped.
export const GUARD_GRACE_MS = 120;

/** How far apart two presses may be and still count as one spot (screen pixels). */
const SAME_SPOT_PX = 4;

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

  /**
   * The second click of a double-click on the gear or the back arrow lands on whatever
   * the other view has under the pointer. While the guard is held, a press on the spot
   * of the one before does nothing in `document` (no focus move, no activation).
   * Answers a function that stops watching.
   */
  dropRepeatedPresses(document) {
    let lastPress = null;
    let dropping = false;  // the press under way was dropped: so is its click
    const onPress = (e) => {
      if (e.type === 'click' && e.detail === 0) return;  // from the keyboard
      if (e.type === 'mousedown') {
        const at = { x: e.screenX, y: e.screenY };
        dropping = this.held && lastPress !== null
          && Math.abs(at.x - lastPress.x) <= SAME_SPOT_PX && Math.abs(at.y - lastPress.y) <= SAME_SPOT_PX;
        if (!dropping) lastPress = at;
      }
      if (!dropping) return;
      if (e.type === 'click') dropping = false;
      e.preventDefault();
      e.stopPropagation();
    };
    const types = ['mousedown', 'click'];
    for (const type of types) document.addEventListener(type, onPress, true);
    return () => { for (const type of types) document.removeEventListener(type, onPress, true); };
  }
}
