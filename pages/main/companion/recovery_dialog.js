// The recovery dialog: the core kept an unfinished session from last time. The user
// continues it or ends and saves it; Escape does not close it.
import { Dialog } from './dialog.js';

export class RecoveryDialog extends Dialog {
  /** @param {{doc?: Document, win?: Window, lock: object, client: {continueRecovered: Function, endRecovered: Function}}} o */
  constructor({ doc, win, lock, client }) {
    super({ doc, win, lock, id: 'companion-recovery' });
    this.client = client;
    this.endButton = this.el?.querySelector('.companion-recovery-end') ?? null;
    this.continueButton = this.el?.querySelector('.companion-recovery-continue') ?? null;
    this.activity = this.el?.querySelector('.companion-recovery-activity') ?? null;
    this.onEnd = () => this.client.endRecovered();
    this.onContinue = () => this.client.continueRecovered();
    this.endButton?.addEventListener('click', this.onEnd);
    this.continueButton?.addEventListener('click', this.onContinue);
    // Shown at page start, before the window may have focus: focus lands on
    // "end and save" once the page can take it.
    this.frame = 0;
    this.onWindowFocus = () => this.keepFocus();
    this.win.addEventListener('focus', this.onWindowFocus);
  }

  keepFocus() {
    if (this.visible && !this.el.contains(this.doc.activeElement)) this.endButton?.focus();
  }

  open(view) {
    if (!this.el) return;
    if (this.activity) this.activity.textContent = view.activity;
    this.show();
    this.endButton?.focus();
    this.win.cancelAnimationFrame(this.frame);
    this.frame = this.win.requestAnimationFrame(() => this.keepFocus());
  }

  /** Keys while it shows: Escape is swallowed and focus returns to "end and save". */
  key(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      this.endButton?.focus();
    }
  }

  dispose() {
    this.win.cancelAnimationFrame(this.frame);
    this.win.removeEventListener('focus', this.onWindowFocus);
    this.endButton?.removeEventListener('click', this.onEnd);
    this.continueButton?.removeEventListener('click', this.onContinue);
    super.dispose();
  }
}
