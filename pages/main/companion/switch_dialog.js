// The switch dialog: a session runs and another activity was chosen. Confirming ends
// the running session as "replaced" and starts the new one.
import { Dialog, switchTabTarget } from './dialog.js';
import { END_REASON } from '../../shared/activities.js';

export class SwitchDialog extends Dialog {
  /**
   * @param {{doc?: Document, win?: Window, lock: object, client: {current: object|null,
   *   finalize: Function, start: Function, refresh: Function}}} o
   */
  constructor({ doc, win, lock, client }) {
    super({ doc, win, lock, id: 'companion-switch' });
    this.client = client;
    this.pending = null;
    this.confirming = false;
    this.cancelButton = this.el?.querySelector('.companion-switch-cancel') ?? null;
    this.confirmButton = this.el?.querySelector('.companion-switch-confirm') ?? null;
    this.activity = this.el?.querySelector('.companion-switch-activity') ?? null;
    this.onCancel = () => this.close();
    this.onConfirm = () => this.confirm();
    this.cancelButton?.addEventListener('click', this.onCancel);
    this.confirmButton?.addEventListener('click', this.onConfirm);
  }

  /** Asks before replacing the running session with (label, seconds). */
  open(label, seconds) {
    const current = this.client.current;
    if (!current || !this.el) return;
    this.pending = { sessionId: current.id, label, seconds };
    if (this.activity) this.activity.textContent = current.activity;
    this.show();
    this.cancelButton?.focus();
  }

  close() {
    this.pending = null;
    super.close();
  }

  /** Closes when it was opened for `sessionId` (that session has ended). */
  closeFor(sessionId) {
    if (this.pending?.sessionId === sessionId) this.close();
  }

  async confirm() {
    const pending = this.pending;
    if (this.confirming || !pending) return false;
    this.confirming = true;
    try {
      this.client.refresh();
      const current = this.client.current;
      if (current && current.id !== pending.sessionId) {
        this.close();
        return false;
      }
      this.close();
      if (this.client.current?.id === pending.sessionId) {
        const ended = await this.client.finalize(END_REASON.replaced, pending.sessionId);
        if (!ended) return false;
      }
      return await this.client.start(pending.label, pending.seconds);
    } finally {
      this.confirming = false;
    }
  }

  /** Keys while it shows: Escape closes, Tab moves between its two buttons. */
  key(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      this.close();
    } else if (event.key === 'Tab') {
      event.preventDefault();
      const fromCancel = this.doc.activeElement === this.cancelButton;
      const target = switchTabTarget(fromCancel, event.shiftKey) === 'confirm' ? this.confirmButton : this.cancelButton;
      target?.focus();
    }
  }

  dispose() {
    this.cancelButton?.removeEventListener('click', this.onCancel);
    this.confirmButton?.removeEventListener('click', this.onConfirm);
    super.dispose();
  }
}
