// The reminders room as the page starts it: the capsule over the `#reminders` markup,
// the settings page's `reminders-changed` replacing the list, and what a firing
// reminder does (the pet jumps, the toast, a desktop notification).
import { EVENTS } from '../../shared/commands.js';
import { hostOp, listen } from '../../shared/glue.js';
import { showToast } from '../menus/toast.js';
import { ReminderCapsule } from './reminder_capsule.js';

export const FIRE_TOAST_MS = 7000;
const NOTICE_MS = 1600;

/** The desktop notification of a firing reminder; a refusal is only logged (the core logs a missing service). */
export function sendDesktopNotice(text) {
  return hostOp('notification.send', { title: text }).catch((error) => {
    console.warn('[Lumo] 桌面通知没发出去：', error);
  });
}

export class Reminders {
  /**
   * @param {{
   *   lock: object, clickReaction: {run(): boolean},
   *   applyClickThrough?: () => void, doc?: Document, storage?: Storage,
   * }} o
   */
  constructor({ lock, clickReaction, applyClickThrough = () => {}, doc = document, storage = globalThis.localStorage }) {
    this.capsule = new ReminderCapsule({
      root: doc.getElementById('reminders'),
      storage,
      lock,
      onOpenChange: (open) => {
        if (!open) {
          applyClickThrough();
          return;
        }
        hostOp('window.set_focus').catch((error) => console.warn('[Lumo] 抢键盘焦点失败，打字可能没反应：', error));
      },
      onFire: (item) => {
        clickReaction.run();
        const text = `⏰ ${item.text}`;
        showToast(text, FIRE_TOAST_MS);
        sendDesktopNotice(text);
      },
      notify: (text) => showToast(text, NOTICE_MS, 'head'),
    });
    this.unlisten = null;
    this.disposed = false;
    listen(EVENTS.remindersChanged, (e) => this.capsule.replaceFromExternal(e.payload)).then((off) => {
      if (this.disposed) off();
      else this.unlisten = off;
    }, (error) => console.warn('[Lumo] 提醒事件监听失败：', error));
  }

  /** Opens the capsule (the radial's remind button). */
  open() {
    this.capsule.open();
  }

  dispose() {
    this.disposed = true;
    this.unlisten?.();
    this.capsule.dispose();
  }
}
