// The cursor probe. While the window passes input through, the page sees no pointer
// events, so it asks for the global cursor, hands it to the gaze and head-look, and
// decides whether the window should take input: on the pet (unless click-through is
// on), over the session timer, or while the interactive lock is held. Pass-through is
// switched only when that decision changes.
import { PROBE_FAR_MS, probeDecision, probeInterval } from './probe_rules.js';

export class CursorProbe {
  /**
   * @param {{
   *   ops: object, facts: import('./window_facts.js').WindowFacts,
   *   hitTest: (x: number, y: number) => boolean, lock: {held: boolean},
   *   clickThrough: () => boolean, pressing: () => boolean,
   *   gaze: (x: number, y: number) => void,
   *   sessionTimer?: {hitTest: (x: number, y: number) => boolean} | null,
   *   editorHit?: (x: number, y: number) => boolean,
   *   now?: () => number,
   * }} o
   */
  constructor({ ops, facts, hitTest, lock, clickThrough, pressing, gaze, sessionTimer = null,
    editorHit = () => false, now = () => performance.now() }) {
    this.ops = ops;
    this.facts = facts;
    this.hitTest = hitTest;
    this.lock = lock;
    this.clickThrough = clickThrough;
    this.pressing = pressing;
    this.gaze = gaze;
    this.sessionTimer = sessionTimer;
    this.editorHit = editorHit;
    this.now = now;
    // The value last applied: true when the window takes pointer input; null when
    // unknown, so the next probe applies whatever it wants.
    this.interactive = false;
    this.misses = 0;
    this.interval = PROBE_FAR_MS;
    this.lastAt = -Infinity;
    this.inFlight = false;
    this.running = ops.available;
    // Counters for diagnostics: probes run, switches made, and the probe number of
    // the last hit and of the last switch.
    this.probes = 0;
    this.switches = 0;
    this.lastHitProbe = 0;
    this.lastSwitchProbe = 0;
    this.unlock = lock.onChange?.(() => this.runNext()) ?? null;
  }

  /** Makes the probe run on the next frame. */
  runNext() {
    this.lastAt = -Infinity;
  }

  /** Forgets the applied value: the next probe applies its decision even if unchanged. */
  forget() {
    this.interactive = null;
    this.runNext();
  }

  /** Frame step: starts a probe when its interval has passed and none is in flight. */
  step() {
    if (!this.running || this.inFlight || this.pressing()) return;
    const now = this.now();
    if (now - this.lastAt < this.interval) return;
    this.lastAt = now;
    this.inFlight = true;
    this.probe().finally(() => { this.inFlight = false; });
  }

  async probe() {
    try {
      const cursor = await this.ops.cursorPosition();
      const { facts } = this;
      const x = (cursor.x - facts.x) / facts.scale;
      const y = (cursor.y - facts.y) / facts.scale;
      this.probes += 1;
      this.gaze(x, y);
      const overTimer = this.sessionTimer?.hitTest(x, y) === true;
      this.interval = probeInterval(x, y, facts.width, facts.height);
      const hit = this.hitTest(x, y) || this.editorHit(x, y);
      if (hit) this.lastHitProbe = this.probes;
      const decision = probeDecision({
        hit, misses: this.misses, locked: this.lock.held, overTimer, clickThrough: this.clickThrough(),
      });
      this.misses = decision.misses;
      if (decision.wanted !== this.interactive) {
        await this.ops.setIgnoreCursorEvents(!decision.wanted);
        this.interactive = decision.wanted;
        this.switches += 1;
        this.lastSwitchProbe = this.probes;
      }
    } catch (error) {
      console.error('[Lumo] 光标探测失败：', error);
    }
  }

  /** Switches pass-through on at once (click-through turned on, lock not held). */
  async passThroughNow() {
    this.interactive = false;
    try {
      await this.ops.setIgnoreCursorEvents(true);
    } catch (error) {
      this.interactive = null;
      console.error('[Lumo] 开启点击穿透失败：', error);
    }
  }

  /** Stops or resumes probing (the probe-cost benchmark compares both). */
  setRunning(on) {
    this.running = on && this.ops.available;
    this.runNext();
  }

  dispose() {
    this.running = false;
    this.unlock?.();
  }
}
