// The reminders body: the stored list with delete, and the add dialog. The pet page
// fires the reminders; it learns of every change through `reminders-changed`.
import { EVENTS } from '../../../shared/commands.js';
import {
  localInputValue, readReminders, reminderFromDialog, reminderRowsHtml, REMINDERS_KEY, TEXT_MAX,
} from './reminder_items.js';

export const REMINDERS_HTML = `
  <div class="setting-head-row">
    <div>
      <h2>提醒</h2>
      <p class="setting-lead">管理桌宠提醒</p>
    </div>
    <button type="button" id="add-reminder" class="setting-button">添加提醒</button>
  </div>
  <div id="reminder-list"></div>
  <div id="reminder-dialog" class="reminder-layer" hidden>
    <div class="reminder-dialog" role="dialog" aria-modal="true" aria-labelledby="reminder-dialog-title">
      <header>
        <h3 id="reminder-dialog-title">添加提醒</h3>
        <button type="button" id="reminder-close" aria-label="关闭">×</button>
      </header>
      <label>提醒内容
        <input id="reminder-text" type="text" maxlength="${TEXT_MAX}" placeholder="例如：起来活动一下" autocomplete="off" />
      </label>
      <label>提醒时间
        <input id="reminder-time" type="datetime-local" />
      </label>
      <footer>
        <button type="button" id="reminder-cancel" class="setting-button">取消</button>
        <button type="button" id="reminder-save" class="setting-button primary">保存提醒</button>
      </footer>
    </div>
  </div>`;

export class RemindersBody {
  /** @param {{root: HTMLElement, storage: Storage, emit: Function, now?: () => number}} deps */
  constructor({ root, storage, emit, now = Date.now }) {
    this.root = root;
    this.storage = storage;
    this.emit = emit;
    this.now = now;
    const $ = (id) => root.querySelector(`#${id}`);
    this.list = $('reminder-list');
    this.layer = $('reminder-dialog');
    this.text = $('reminder-text');
    this.time = $('reminder-time');
    this.onClick = (e) => {
      const del = e.target.closest?.('.reminder-delete');
      if (del) this.remove(del.dataset.id);
      else if (e.target.closest?.('#add-reminder')) this.openDialog();
      else if (e.target.closest?.('#reminder-save')) this.save();
      else if (e.target.closest?.('#reminder-close, #reminder-cancel')) this.closeDialog();
    };
    // A press on the dark layer itself (outside the dialog) closes it.
    this.onPointerDown = (e) => {
      if (e.target === this.layer) this.closeDialog();
    };
    root.addEventListener('click', this.onClick);
    this.layer.addEventListener('pointerdown', this.onPointerDown);
  }

  get dialogOpen() {
    return !this.layer.hidden;
  }

  render() {
    this.list.innerHTML = reminderRowsHtml(readReminders(this.storage).items);
  }

  /** Stores the list (never over one that could not be read), tells the pet page, redraws. */
  #commit(items) {
    if (readReminders(this.storage).unreadable) {
      console.warn('[settings] the stored reminders could not be read; they are kept as they are');
    } else {
      this.storage.setItem(REMINDERS_KEY, JSON.stringify(items));
    }
    Promise.resolve()
      .then(() => this.emit(EVENTS.remindersChanged, items))
      .catch((error) => console.warn('[settings] reminder event failed', error));
    this.render();
  }

  remove(id) {
    this.#commit(readReminders(this.storage).items.filter((item) => item?.id !== id));
  }

  openDialog() {
    this.text.value = '';
    const at = new Date(this.now() + 3600_000);
    at.setSeconds(0, 0);
    this.time.value = localInputValue(at.getTime());
    this.layer.hidden = false;
    this.text.focus();
  }

  closeDialog() {
    this.layer.hidden = true;
    this.root.querySelector('#add-reminder').focus();
  }

  save() {
    const result = reminderFromDialog({ text: this.text.value, time: this.time.value }, this.now());
    if (result.focus) {
      (result.focus === 'text' ? this.text : this.time).focus();
      return;
    }
    this.#commit([...readReminders(this.storage).items, result.item]);
    this.closeDialog();
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
    this.layer.removeEventListener('pointerdown', this.onPointerDown);
  }
}
