// Clearing the page-kept data: reminders, favourites and preferences leave local
// storage after the user confirms. The companionship archive is not touched.
import { SECTION_KEYS } from '../../../shared/restore_recovery.js';

export const CLEAR_QUESTION = '确定清空提醒、常用和偏好数据？';
export const CLEARED_TEXT = '本地提醒、常用和偏好数据已清空。';

export const CLEAR_CONFIRM_HTML = `
  <dialog class="backup-dialog clear-dialog" id="clear-dialog" aria-labelledby="clear-dialog-text">
    <p id="clear-dialog-text">${CLEAR_QUESTION}</p>
    <footer>
      <button type="button" id="clear-cancel" class="setting-button">取消</button>
      <button type="button" id="clear-confirm" class="setting-button danger">清空</button>
    </footer>
  </dialog>`;

/** Removes the three keys a backup carries; the caller rebuilds what shows them. */
export function clearPageData(storage) {
  for (const key of [SECTION_KEYS.reminders, SECTION_KEYS.favorites, SECTION_KEYS.prefs]) storage.removeItem(key);
}

/** The question before clearing, as a small modal of the page. */
export class ClearConfirm {
  /** @param {{root: HTMLElement, onConfirm: () => void}} deps */
  constructor({ root, onConfirm }) {
    this.element = root.querySelector('#clear-dialog');
    this.onClick = (e) => {
      if (e.target.closest?.('#clear-cancel')) this.close();
      else if (e.target.closest?.('#clear-confirm')) {
        this.close();
        onConfirm();
      }
    };
    this.element.addEventListener('click', this.onClick);
  }

  get isOpen() {
    return this.element.open;
  }

  ask() {
    if (this.element.open) return;
    if (typeof this.element.showModal === 'function') this.element.showModal();
    else this.element.setAttribute('open', '');
  }

  close() {
    if (!this.element.open) return;
    if (typeof this.element.close === 'function') this.element.close();
    else this.element.removeAttribute('open');
  }

  dispose() {
    this.element.removeEventListener('click', this.onClick);
    this.close();
  }
}
