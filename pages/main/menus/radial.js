// The radial menu: five round tool buttons fanned out on an arc above the pet.
import './radial.css';
import { COMMANDS } from '../../shared/commands.js';
import { showToast, hideToast } from './toast.js';
import { COLLAPSED_SCALE, collapsedPosition, menuCentre, radialPositions } from './radial_layout.js';

export const OPEN_STAGGER_MS = 62;
export const CLOSE_STAGGER_MS = 45;
export const CLOSE_MS = 280;
const HALF = 20; // half of the 40 px button

/** Places a button centre at (x, y) at `scale` with the given opacity and pointer input. */
export function pose(button, { x, y }, scale, on, delayMs) {
  button.style.transitionDelay = `${delayMs}ms`;
  button.style.transform = `translate(${x - HALF}px, ${y - HALF}px) scale(${scale})`;
  button.style.opacity = on ? '1' : '0';
  button.style.pointerEvents = on ? 'auto' : 'none';
}

export class Radial {
  /**
   * @param {{doc?: Document, win?: Window, lock: {hold: (name: string) => () => void},
   *   petRect: () => object|null, invoke: Function, onAnim: () => void, onRemind?: () => void}} o
   */
  constructor({ doc = document, win = window, lock, petRect, invoke, onAnim, onRemind = null }) {
    this.win = win;
    this.lock = lock;
    this.petRect = petRect;
    this.invoke = invoke;
    this.onAnim = onAnim;
    this.onRemind = onRemind;
    this.el = doc.getElementById('radial');
    this.buttons = this.el ? [...this.el.querySelectorAll('.radial-item')] : [];
    this.open = false;
    this.positions = [];
    this.centre = null;
    this.hideTimer = 0;
    this.release = null;
    this.onClick = this.onClick.bind(this);
    this.onResize = () => { if (this.open) this.layout(); };
    this.el?.addEventListener('click', this.onClick);
    win.addEventListener('resize', this.onResize);
    this.layout();
  }

  get isOpen() {
    return this.open;
  }

  layout() {
    if (this.buttons.length === 0) return;
    this.centre = menuCentre(this.petRect(), this.win.innerWidth, this.win.innerHeight);
    this.positions = radialPositions(this.buttons.length, this.centre, this.win.innerHeight);
    if (this.open) return;
    this.buttons.forEach((b, i) => pose(b, collapsedPosition(this.centre, this.positions[i]), COLLAPSED_SCALE, false, 0));
  }

  show() {
    if (this.open || this.buttons.length === 0) return;
    this.win.clearTimeout(this.hideTimer);
    this.el.hidden = false;
    this.el.classList.remove('is-closing');
    this.layout();
    void this.el.offsetWidth;
    this.buttons.forEach((b, i) => pose(b, this.positions[i], 1, true, i * OPEN_STAGGER_MS));
    this.open = true;
    this.release = this.lock.hold('radial');
  }

  close() {
    if (!this.open) return;
    this.open = false;
    hideToast();
    this.el.classList.add('is-closing');
    const n = this.buttons.length;
    this.buttons.forEach((b, i) => pose(b, collapsedPosition(this.centre, this.positions[i]), COLLAPSED_SCALE, false,
      (n - 1 - i) * CLOSE_STAGGER_MS));
    this.win.clearTimeout(this.hideTimer);
    this.hideTimer = this.win.setTimeout(() => {
      if (!this.open) this.el.hidden = true;
    }, (n - 1) * CLOSE_STAGGER_MS + CLOSE_MS + 40);
    this.release?.();
    this.release = null;
  }

  contains(target) {
    return Boolean(this.el && target instanceof Node && this.el.contains(target));
  }

  onClick(event) {
    const button = event.target instanceof Element ? event.target.closest('.radial-item') : null;
    if (!button) return;
    const action = button.dataset.action;
    if (action === 'settings') {
      this.close();
      this.invoke(COMMANDS.openSettings).catch((error) => console.error('[settings] open failed', error));
    } else if (action === 'anim') {
      this.onAnim();
    } else if (action === 'remind') {
      this.close();
      this.onRemind?.();
    } else {
      showToast(`「${button.title || '该功能'}」面板开发中`);
    }
  }

  dispose() {
    this.win.clearTimeout(this.hideTimer);
    this.el?.removeEventListener('click', this.onClick);
    this.win.removeEventListener('resize', this.onResize);
    this.release?.();
  }
}
