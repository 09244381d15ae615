// The companion menu: four activity buttons over the pet. Choosing one opens the
// duration picker with its label.
import { activityLabel } from '../companion/activities.js';
import { CLOSE_MS, CLOSE_STAGGER_MS, OPEN_STAGGER_MS, pose } from './radial.js';
import { COLLAPSED_SCALE, COMPANION_OFFSETS, menuCentre } from './radial_layout.js';

/** The wait between choosing `anim` and the menu opening: the radial's close, less an overlap. */
export const AFTER_RADIAL_MS = CLOSE_MS + (5 - 1) * CLOSE_STAGGER_MS - 90;
const SETTLE_MS = 180;

export class CompanionMenu {
  /**
   * @param {{doc?: Document, win?: Window, lock: {hold: Function}, petRect: () => object|null,
   *   radial: {isOpen: boolean, close: () => void}, onChoose: (label: string) => void}} o
   */
  constructor({ doc = document, win = window, lock, petRect, radial, onChoose }) {
    this.win = win;
    this.lock = lock;
    this.petRect = petRect;
    this.radial = radial;
    this.onChoose = onChoose;
    this.el = doc.getElementById('companion-menu');
    this.buttons = this.el ? [...this.el.querySelectorAll('.companion-item')] : [];
    this.open = false;
    this.centre = null;
    this.timers = new Set();
    this.release = null;
    const stop = (e) => e.stopPropagation();
    this.listeners = [];
    const on = (target, type, fn) => { target.addEventListener(type, fn); this.listeners.push([target, type, fn]); };
    for (const b of this.buttons) {
      on(b, 'pointerdown', (e) => { stop(e); b.classList.add('is-pressed'); });
      on(b, 'pointerup', (e) => { stop(e); b.classList.remove('is-pressed'); });
      on(b, 'pointercancel', () => b.classList.remove('is-pressed'));
      on(b, 'click', (e) => { stop(e); if (this.open) this.onChoose(activityLabel(b.dataset.companion)); });
    }
    if (this.el) on(this.el, 'pointerdown', stop);
  }

  /** Open, or about to open once the radial has closed. */
  get isOpen() {
    return this.open || Boolean(this.pending);
  }

  later(fn, ms) {
    const t = this.win.setTimeout(() => { this.timers.delete(t); fn(); }, ms);
    this.timers.add(t);
  }

  cancelTimers() {
    for (const t of this.timers) this.win.clearTimeout(t);
    this.timers.clear();
  }

  /** Opens the menu; from an open radial, once the radial has mostly closed. */
  show() {
    if (this.radial.isOpen) {
      this.radial.close();
      this.cancelTimers();
      this.pending = true;
      this.later(() => { this.pending = false; this.showNow(); }, AFTER_RADIAL_MS);
      return;
    }
    this.showNow();
  }

  showNow() {
    if (!this.el || this.buttons.length === 0) return;
    this.cancelTimers();
    this.open = true;
    this.el.hidden = false;
    this.el.classList.remove('is-closing');
    this.centre = menuCentre(this.petRect(), this.win.innerWidth, this.win.innerHeight);
    this.buttons.forEach((b, i) => {
      b.classList.remove('is-pressed');
      pose(b, this.centre, COLLAPSED_SCALE, false, i * OPEN_STAGGER_MS);
    });
    void this.el.offsetWidth;
    this.buttons.forEach((b, i) => {
      const o = COMPANION_OFFSETS[b.dataset.companion] ?? { x: 0, y: 0 };
      pose(b, { x: this.centre.x + o.x, y: this.centre.y + o.y }, 1, true, i * OPEN_STAGGER_MS);
    });
    this.later(() => {
      if (!this.open) return;
      for (const b of this.buttons) { b.style.pointerEvents = 'auto'; b.classList.remove('is-pressed'); }
    }, SETTLE_MS);
    if (!this.release) this.release = this.lock.hold('companion-menu');
  }

  close() {
    if (this.pending) {
      this.pending = false;
      this.cancelTimers();
    }
    if (!this.open) return;
    this.open = false;
    this.cancelTimers();
    this.el.classList.add('is-closing');
    const n = this.buttons.length;
    this.buttons.forEach((b, i) => {
      b.classList.remove('is-pressed');
      pose(b, this.centre, COLLAPSED_SCALE, false, (n - 1 - i) * CLOSE_STAGGER_MS);
    });
    this.later(() => { if (!this.open) this.el.hidden = true; }, CLOSE_MS + (n - 1) * CLOSE_STAGGER_MS + 40);
    this.release?.();
    this.release = null;
  }

  contains(target) {
    return Boolean(this.el && target instanceof Node && this.el.contains(target));
  }

  dispose() {
    this.cancelTimers();
    for (const [target, type, fn] of this.listeners) target.removeEventListener(type, fn);
    this.release?.();
  }
}
