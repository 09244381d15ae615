// What the switch and recovery dialogs share: showing, the closing animation, the
// interactive lock while they are up, and which of their buttons Tab goes to.
import './dialogs.css';

export const CLOSE_MS = 160;

/** The switch dialog's Tab rule: from cancel to confirm; any other Tab or Shift+Tab to cancel. */
export function switchTabTarget(fromCancel, shift) {
  return fromCancel && !shift ? 'confirm' : 'cancel';
}

export class Dialog {
  constructor({ doc = document, win = window, lock, id }) {
    this.doc = doc;
    this.win = win;
    this.lock = lock;
    this.name = id;
    this.el = doc.getElementById(id);
    this.timer = 0;
    this.release = null;
  }

  get visible() {
    return Boolean(this.el && !this.el.hidden);
  }

  reducedMotion() {
    return Boolean(this.win.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  }

  show() {
    if (!this.el) return;
    this.win.clearTimeout(this.timer);
    this.el.classList.remove('is-closing');
    this.el.hidden = false;
    if (!this.release) this.release = this.lock.hold(this.name);
  }

  /** Plays the closing animation, then hides (unless shown again meanwhile). */
  close() {
    if (!this.visible) return;
    const focused = this.doc.activeElement;
    if (focused instanceof HTMLElement && this.el.contains(focused)) focused.blur();
    this.el.classList.add('is-closing');
    this.win.clearTimeout(this.timer);
    this.timer = this.win.setTimeout(() => {
      if (!this.el.classList.contains('is-closing')) return;
      this.el.hidden = true;
      this.el.classList.remove('is-closing');
    }, this.reducedMotion() ? 1 : CLOSE_MS);
    this.release?.();
    this.release = null;
  }

  /** Hides at once. */
  hide() {
    if (!this.el) return;
    this.win.clearTimeout(this.timer);
    this.el.hidden = true;
    this.el.classList.remove('is-closing');
    this.release?.();
    this.release = null;
  }

  contains(target) {
    return Boolean(this.el && target instanceof Node && this.el.contains(target));
  }

  dispose() {
    this.win.clearTimeout(this.timer);
    this.release?.();
  }
}
