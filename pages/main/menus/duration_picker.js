// The duration picker: an hours column (0–24) and a minutes column (5–55), turned by
// wheel or click, and a confirm button that hands the chosen activity and seconds on.
import './duration_picker.css';
import { HOURS, MINUTES, durationSeconds, wheelIndex } from './duration.js';
import { escapeHtml } from '../../shared/escape.js';

export class DurationPicker {
  /**
   * @param {{doc?: Document, win?: Window, lock: {hold: Function},
   *   onConfirm: (label: string, seconds: number) => void}} o
   */
  constructor({ doc = document, win = window, lock, onConfirm }) {
    this.win = win;
    this.lock = lock;
    this.onConfirm = onConfirm;
    this.el = doc.getElementById('companion-time');
    this.label = null;
    this.release = null;
    this.frame = 0;
    this.columns = {};
    this.listeners = [];
    if (!this.el) return;
    const on = (target, type, fn, opts) => { target.addEventListener(type, fn, opts); this.listeners.push([target, type, fn, opts]); };
    for (const [name, values, unit] of [['hours', HOURS, '小时'], ['minutes', MINUTES, '分钟']]) {
      const list = this.el.querySelector(`[data-time-list="${name}"]`);
      if (!list) continue;
      list.innerHTML = values.map((v) => `<div class="time-item" data-value="${v}">${escapeHtml(`${v}${unit}`)}</div>`).join('');
      const column = { list, items: [...list.children], values, index: -1 };
      this.columns[name] = column;
      on(list, 'click', (e) => {
        const item = e.target instanceof Element ? e.target.closest('.time-item') : null;
        if (item) this.select(column, column.items.indexOf(item), true);
      });
      on(list, 'wheel', (e) => {
        e.preventDefault();
        this.select(column, wheelIndex(Math.max(0, column.index), column.items.length, e.deltaY), true);
      }, { passive: false });
    }
    const confirm = this.el.querySelector('.time-confirm');
    if (confirm) on(confirm, 'click', () => this.confirm());
  }

  get visible() {
    return Boolean(this.el && !this.el.hidden);
  }

  select(column, index, smooth) {
    if (index < 0) return;
    column.items[column.index]?.classList.remove('is-selected');
    column.index = index;
    column.items[index].classList.add('is-selected');
    this.centre(column, smooth);
  }

  centre(column, smooth) {
    const item = column.items[column.index];
    if (!item) return;
    const top = item.offsetTop - (column.list.clientHeight - item.offsetHeight) / 2;
    column.list.scrollTo({ top, behavior: smooth ? 'smooth' : 'auto' });
  }

  /** Opens for the chosen activity, at 0 hours 5 minutes. */
  show(label) {
    if (!this.el) return;
    this.label = label;
    const { hours, minutes } = this.columns;
    if (hours) this.select(hours, 0, false);
    if (minutes) this.select(minutes, 0, false);
    this.el.hidden = false;
    this.win.cancelAnimationFrame(this.frame);
    this.frame = this.win.requestAnimationFrame(() => {
      if (hours) this.centre(hours, false);
      if (minutes) this.centre(minutes, false);
    });
    if (!this.release) this.release = this.lock.hold('duration-picker');
  }

  /** The selected seconds, or null when the selection is not a valid length. */
  seconds() {
    const pick = (column, fallback) => (column && column.index >= 0 ? column.values[column.index] : fallback);
    return durationSeconds(pick(this.columns.hours, 0), pick(this.columns.minutes, 5));
  }

  confirm() {
    if (!this.visible) return;
    const seconds = this.seconds();
    if (seconds === null || !this.label) return;
    const label = this.label;
    this.hide();
    this.onConfirm(label, seconds);
  }

  hide() {
    if (!this.el) return;
    this.el.hidden = true;
    this.release?.();
    this.release = null;
  }

  contains(target) {
    return Boolean(this.el && target instanceof Node && this.el.contains(target));
  }

  dispose() {
    this.win.cancelAnimationFrame(this.frame);
    for (const [target, type, fn, opts] of this.listeners) target.removeEventListener(type, fn, opts);
    this.release?.();
  }
}
