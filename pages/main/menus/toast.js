// The toast: the page's one-line notice, below the pet or at its head. Any part of
// the page calls `showToast`; the Toast room owns the element and places it.
import './toast.css';

/** Every notice shown, for diagnostics. */
export const toasts = [];

export const TOAST_MS = 1600;
const HIDE_MS = 220;
let active = null;

/** Shows `text` for `ms`; `placement` "head" puts it above the pet. */
export function showToast(text, ms = TOAST_MS, placement = 'auto') {
  toasts.push({ text, ms });
  console.info(`[Lumo] ${text}`);
  active?.show(text, ms, placement);
}

export function hideToast() {
  active?.hide();
}

export class Toast {
  constructor({ doc = document, win = window } = {}) {
    this.doc = doc;
    this.win = win;
    this.el = doc.getElementById('toast');
    this.timer = 0;
    this.hideTimer = 0;
    active = this;
  }

  show(text, ms = TOAST_MS, placement = 'auto') {
    const { el } = this;
    if (!el) return;
    el.textContent = text;
    el.classList.toggle('is-head', placement === 'head' || this.doc.body.classList.contains('rmp-open'));
    this.win.clearTimeout(this.hideTimer);
    el.hidden = false;
    void el.offsetWidth;
    el.classList.add('is-on');
    this.win.clearTimeout(this.timer);
    this.timer = this.win.setTimeout(() => this.hide(), ms);
  }

  hide() {
    const { el } = this;
    if (!el) return;
    this.win.clearTimeout(this.timer);
    el.classList.remove('is-on');
    this.win.clearTimeout(this.hideTimer);
    this.hideTimer = this.win.setTimeout(() => {
      if (el.classList.contains('is-on')) return;
      el.hidden = true;
      el.classList.remove('is-head');
    }, HIDE_MS);
  }

  /** Frame step: centred on the pet, under it or above its head. */
  place(rect) {
    const { el } = this;
    if (!el || el.hidden) return;
    if (!rect) {
      el.style.left = '';
      el.style.top = '';
      return;
    }
    const top = el.classList.contains('is-head') ? rect.top - 36 : rect.bottom + 12;
    el.style.left = `${rect.centreX}px`;
    el.style.top = `${top}px`;
  }

  dispose() {
    this.win.clearTimeout(this.timer);
    this.win.clearTimeout(this.hideTimer);
    if (active === this) active = null;
  }
}
