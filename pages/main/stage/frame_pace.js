// The pace of the frame loop: every display frame, or, in the low-power pace, 30 frames
// a second taken from the display's frames, and none at all while the low-power pace
// is on and the window cannot be seen (covered, minimised, hidden or the screen locked).

export const LOW_POWER_FPS = 30;
const PERIOD_MS = 1000 / LOW_POWER_FPS;
// Display frames arrive with some jitter: a frame this early still counts as on time.
const SLACK_MS = 4;

export class FramePace {
  constructor() {
    this.lowPower = false;
    this.unseen = false;
    this.last = null;
  }

  /** The loop stops entirely: low-power pace while the window cannot be seen. */
  get paused() {
    return this.lowPower && this.unseen;
  }

  /** Whether the display frame at `now` (ms) runs the frame's steps. */
  due(now) {
    if (!this.lowPower || this.last === null || now - this.last > 2 * PERIOD_MS) {
      this.last = now;
      return true;
    }
    if (now - this.last < PERIOD_MS - SLACK_MS) return false;
    // Held to the 30 fps grid so that a 60 Hz display gives every second frame.
    this.last += PERIOD_MS;
    return true;
  }

  /** The next display frame runs (a resumed or re-paced loop starts at once). */
  restart() {
    this.last = null;
  }
}
