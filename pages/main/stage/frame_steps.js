// The frame loop's steps: each feature adds its step at a place in the frame, and
// the stage runs them in that order once per display frame.

/**
 * Where each step runs in the frame (lower runs first). Steps that share a place run
 * in the order they were added.
 */
export const FRAME = Object.freeze({
  sessionTimer: 100, // the companion countdown and its checkpoints
  view: 200, // the camera view and lighting follow the running character and session
  character: 300, // head-look, behaviour, face
  accessories: 400, // accessory visibility for the clip that now plays
  render: 500,
  overlays: 600, // countdown, bubbles and cards placed over the drawn pet
  bench: 700, // the accessory alignment bench
  drag: 800, // moving the window with the pet
  cursorProbe: 900, // the global cursor probe behind click-through
});

export class FrameSteps {
  constructor() {
    // Replaced, never changed in place, so a run is unaffected by adds and removes
    // made during it; the frame itself allocates nothing.
    this.steps = [];
  }

  /**
   * Adds `fn(dt)` at place `order`. Returns a function that removes it; a removed
   * step does not run again, not even later in the frame that removed it.
   */
  add(order, fn) {
    if (!Number.isFinite(order)) throw new TypeError(`frame step order must be a finite number, got ${order}`);
    if (typeof fn !== 'function') throw new TypeError('frame step must be a function');
    const step = { order, fn, removed: false };
    const steps = [...this.steps];
    let i = steps.length;
    while (i > 0 && steps[i - 1].order > order) i -= 1;
    steps.splice(i, 0, step);
    this.steps = steps;
    return () => {
      if (step.removed) return;
      step.removed = true;
      this.steps = this.steps.filter((s) => s !== step);
    };
  }

  /** Runs every step in order with the frame's `dt` (seconds). */
  run(dt) {
    const steps = this.steps;
    for (let i = 0; i < steps.length; i += 1) {
      const step = steps[i];
      if (!step.removed) step.fn(dt);
    }
  }

  /** Runs the steps placed before `order` (those that keep going while drawing is paused). */
  runBefore(order, dt) {
    const steps = this.steps;
    for (let i = 0; i < steps.length && steps[i].order < order; i += 1) {
      const step = steps[i];
      if (!step.removed) step.fn(dt);
    }
  }

  clear() {
    for (const step of this.steps) step.removed = true;
    this.steps = [];
  }
}
