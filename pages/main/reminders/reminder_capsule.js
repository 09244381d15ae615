// The reminder capsule at the bottom of the pet window: write what to be reminded of
// (stage 1), look at the history (stage 2), pick when (stage 3) with tap-only pickers
// or a quick preset, and publish. It also owns the list's one-second tick, which fires
// due reminders through `onFire`.
import './reminders.css';
import { escapeHtml } from '../../shared/escape.js';
import {
  PRESETS, calendarCells, clockText, isValidParts, nextWholeHour, partsOf, roundMinute, rowTimeText, stepMonth, timeOf,
  whenText, yearOptions,
} from './draft_time.js';
import { VISIBLE_ROWS, historyOrder, scrollThumb } from './history_order.js';
import { ICONS } from './icons.js';
import { keepItems, newReminderId, readReminders, writeReminders } from './reminder_store.js';
import { TICK_MS, tickReminders } from './reminder_tick.js';

export const TEXT = Object.freeze({
  emptyText: '先写一句要提醒你什么',
  badDate: '这个日期不存在，换一个日子',
  past: '这个时间已经过去了，往后调一点',
  history: '看历史提醒',
  back: '返回',
  saved: (when, text) => `已记下 · ${when} 提醒你「${text}」`,
});

const CLOSE_MS = 280;
const SHEET_HIDE_MS = 220;
const OUTSIDE_GRACE_MS = 180;
const EARLIEST_AHEAD_MS = 1000;
const LOCK_NAME = 'reminders';
// History rows are 36 px tall and 8 px apart; a few beyond the view are kept drawn.
const ROW_GAP = 8;
const ROW_PITCH = 36 + ROW_GAP;
const ROW_SLACK = 4;
const WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'];
const pad2 = (n) => String(n).padStart(2, '0');

export class ReminderCapsule {
  /**
   * @param {{
   *   root: HTMLElement,                 the `#reminders` container
   *   storage: Storage,
   *   lock?: {set(name: string, on: boolean): void},
   *   onOpenChange?: (open: boolean) => void,
   *   onFire?: (item: object) => void,
   *   notify?: (text: string) => void,
   *   now?: () => number,
   *   log?: (...args: unknown[]) => void,
   * }} o
   */
  constructor({ root, storage, lock = null, onOpenChange = () => {}, onFire = () => {}, notify = () => {}, now = Date.now, log = console.warn }) {
    this.root = root;
    this.doc = root.ownerDocument;
    this.win = this.doc.defaultView;
    this.storage = storage;
    this.lock = lock;
    this.onOpenChange = onOpenChange;
    this.onFire = onFire;
    this.notify = notify;
    this.now = now;
    this.log = log;

    this.cap = root.querySelector('.rmp-cap');
    this.input = root.querySelector('.rmp-input');
    this.lead = root.querySelector('.rmp-lead');
    this.go = root.querySelector('.rmp-go');
    this.times = root.querySelector('.rmp-times');
    this.timeButtons = {
      year: root.querySelector('.rmp-y'),
      date: root.querySelector('.rmp-md'),
      time: root.querySelector('.rmp-hm'),
    };
    this.sheet = root.querySelector('.rmp-sheet');
    this.scroller = root.querySelector('.rmp-scroll');
    this.rows = root.querySelector('.rmp-rows');
    this.track = root.querySelector('.rmp-track');
    this.thumb = root.querySelector('.rmp-thumb');
    this.picker = root.querySelector('.rmp-picker');
    this.quickrow = root.querySelector('.rmp-quickrow');

    this.isOpen = false;
    this.openedAt = 0;
    this.stage = 1;
    this.draft = partsOf(nextWholeHour(now()));
    this.pickerMode = null;
    this.calendar = { year: this.draft.year, month: this.draft.month };
    this.bad = new Set();
    this.closeTimer = 0;
    this.sheetTimers = new Map();
    this.historyRows = [];
    this.shownSlice = null;

    this.go.innerHTML = ICONS.up;
    this.quickrow.innerHTML = PRESETS.map((p, i) =>
      `<button type="button" class="rmp-quick" data-action="preset" data-index="${i}">${escapeHtml(p.label)}</button>`).join('');
    this.renderLead();

    this.onClick = this.onClick.bind(this);
    this.onInputKey = this.onInputKey.bind(this);
    this.onKey = this.onKey.bind(this);
    this.onOutside = this.onOutside.bind(this);
    this.onScroll = () => { this.drawRows(); this.drawThumb(); };
    root.addEventListener('click', this.onClick);
    this.input.addEventListener('keydown', this.onInputKey);
    this.scroller.addEventListener('scroll', this.onScroll, { passive: true });
    this.doc.addEventListener('keydown', this.onKey);
    // Seen before any other handler, so a layer below cannot swallow it first.
    this.doc.addEventListener('pointerdown', this.onOutside, true);

    this.list = readReminders(storage, log);
    this.tick(true);
    this.tickTimer = this.win.setInterval(() => this.tick(false), TICK_MS);
  }

  // ---- the list ----------------------------------------------------------------

  /** One tick of the list; at start-up (and after a replacement) overdue items are missed. */
  tick(startup) {
    const { list, changed, fired } = tickReminders(this.list, this.now(), startup);
    if (changed) {
      this.list = list;
      writeReminders(this.storage, this.list, this.log);
      if (this.isOpen && this.stage === 2) this.renderHistory();
    }
    for (const item of fired) {
      try {
        this.onFire(item);
      } catch (error) {
        this.log('[Lumo] 提醒响起时出错：', error);
      }
    }
  }

  /** The list sent by the settings page (`reminders-changed`) replaces ours. */
  replaceFromExternal(payload) {
    if (!Array.isArray(payload)) return;
    this.list = keepItems(payload);
    writeReminders(this.storage, this.list, this.log);
    this.tick(true);
    if (this.isOpen && this.stage === 2) this.renderHistory();
  }

  // ---- open, close, stages -----------------------------------------------------------

  open() {
    this.win.clearTimeout(this.closeTimer);
    this.isOpen = true;
    this.openedAt = this.now();
    this.doc.body.classList.add('rmp-open');
    this.input.value = '';
    this.draft = partsOf(nextWholeHour(this.now()));
    this.bad.clear();
    this.stage = 1;
    this.render();
    this.root.hidden = false;
    void this.root.offsetWidth; // flush, so the capsule animates in
    this.root.classList.add('is-on');
    this.lock?.set(LOCK_NAME, true);
    this.onOpenChange(true);
    this.input.focus();
  }

  close() {
    if (!this.isOpen) return;
    this.isOpen = false;
    this.root.classList.remove('is-on');
    this.pickerMode = null;
    for (const sheet of [this.sheet, this.quickrow, this.picker]) this.hideSheet(sheet, true);
    for (const b of Object.values(this.timeButtons)) b.classList.remove('is-active');
    this.input.blur();
    this.closeTimer = this.win.setTimeout(() => {
      if (this.isOpen) return;
      this.root.hidden = true;
      this.doc.body.classList.remove('rmp-open');
    }, CLOSE_MS);
    this.lock?.set(LOCK_NAME, false);
    this.onOpenChange(false);
  }

  /** Stage 1 (write), 2 (history) or 3 (time); opens the capsule when closed. */
  setStage(stage) {
    if (!this.isOpen) this.open();
    if (this.stage === 3 && stage !== 3) this.closePicker();
    this.stage = stage;
    this.render();
  }

  render() {
    const { stage } = this;
    this.input.hidden = stage === 3;
    this.input.readOnly = stage === 2;
    this.times.hidden = stage !== 3;
    this.renderLead();
    if (stage === 2) {
      const wasHidden = !this.sheet.classList.contains('is-shown');
      this.showSheet(this.sheet);
      this.renderHistory();
      if (wasHidden) this.scroller.scrollTop = 0;
      this.drawThumb();
    } else {
      this.hideSheet(this.sheet);
    }
    if (stage === 3) {
      this.renderTimeButtons();
      this.showSheet(this.quickrow);
    } else {
      this.hideSheet(this.quickrow);
      this.closePicker();
    }
  }

  renderLead() {
    const back = this.stage === 3;
    this.lead.innerHTML = back ? ICONS.back : ICONS.clock;
    this.lead.title = back ? TEXT.back : TEXT.history;
  }

  focusInput() {
    this.input.focus();
  }

  // ---- sheets ----------------------------------------------------------------------

  showSheet(el) {
    this.win.clearTimeout(this.sheetTimers.get(el));
    if (el.classList.contains('is-shown') && !el.hidden) return;
    el.hidden = false;
    void el.offsetWidth;
    el.classList.add('is-shown');
  }

  hideSheet(el, now = false) {
    this.win.clearTimeout(this.sheetTimers.get(el));
    el.classList.remove('is-shown');
    if (now) {
      el.hidden = true;
      return;
    }
    this.sheetTimers.set(el, this.win.setTimeout(() => {
      if (!el.classList.contains('is-shown')) el.hidden = true;
    }, SHEET_HIDE_MS));
  }

  // ---- history ---------------------------------------------------------------------

  /** Lists the history; only the rows in view (and a few around) are in the page. */
  renderHistory() {
    const keep = this.scroller.scrollTop;
    const rows = historyOrder(this.list);
    while (rows.length < VISIBLE_ROWS) rows.push(null);
    this.historyRows = rows;
    this.shownSlice = null;
    this.rows.style.height = `${rows.length * ROW_PITCH - ROW_GAP}px`;
    this.scroller.scrollTop = keep;
    this.drawRows();
    this.drawThumb();
  }

  drawRows() {
    const rows = this.historyRows;
    const first = Math.max(0, Math.floor(this.scroller.scrollTop / ROW_PITCH) - ROW_SLACK);
    const last = Math.min(rows.length, first + VISIBLE_ROWS + 2 * ROW_SLACK + 1);
    if (this.shownSlice?.first === first && this.shownSlice?.last === last) return;
    this.shownSlice = { first, last };
    let html = '';
    for (let i = first; i < last; i += 1) {
      const r = rows[i];
      const top = `style="top:${i * ROW_PITCH}px"`;
      if (!r) {
        html += `<div class="rmp-row is-blank" ${top}><span class="rmp-box"></span><div class="rmp-pill"></div></div>`;
        continue;
      }
      const mark = r.status === 'done' ? ICONS.tick : r.status === 'missed' ? ICONS.cross : '';
      html += `<div class="rmp-row is-${r.status}" ${top}><span class="rmp-box">${mark}</span>` +
        `<div class="rmp-pill"><span class="rmp-text">${escapeHtml(r.text)}</span>` +
        `<span class="rmp-when">${escapeHtml(rowTimeText(r.at))}</span></div></div>`;
    }
    this.rows.innerHTML = html;
  }

  drawThumb() {
    const visible = this.scroller.clientHeight;
    const thumb = scrollThumb({
      content: this.scroller.scrollHeight,
      visible,
      track: this.track.clientHeight || visible,
      scrollTop: this.scroller.scrollTop,
    });
    this.track.hidden = thumb === null;
    if (!thumb) return;
    this.thumb.style.height = `${thumb.height}px`;
    this.thumb.style.transform = `translateY(${thumb.offset}px)`;
  }

  // ---- time buttons and pickers ------------------------------------------------------

  renderTimeButtons() {
    const d = this.draft;
    const { year, date, time } = this.timeButtons;
    year.textContent = String(d.year);
    date.textContent = `${d.month}/${d.day}`;
    time.textContent = clockText(d);
    for (const [mode, b] of Object.entries(this.timeButtons)) {
      b.classList.toggle('is-active', this.pickerMode === mode);
      b.classList.toggle('is-bad', this.bad.has(mode));
    }
  }

  togglePicker(mode) {
    if (this.pickerMode === mode) {
      this.closePicker();
      return;
    }
    this.pickerMode = mode;
    this.calendar = { year: this.draft.year, month: this.draft.month };
    if (mode === 'time') this.draft.minute = roundMinute(this.draft.minute);
    this.renderTimeButtons();
    this.renderPicker();
    this.showSheet(this.picker);
  }

  closePicker() {
    if (this.pickerMode === null && this.picker.hidden) return;
    this.pickerMode = null;
    this.hideSheet(this.picker, true);
    this.renderTimeButtons();
  }

  renderPicker() {
    const cell = (action, value, label, cls = '', disabled = false) =>
      `<button type="button" class="rmp-cell${cls}" data-action="${action}" data-value="${value}"${disabled ? ' disabled' : ''}>${label}</button>`;
    const d = this.draft;
    let html = '';
    this.picker.dataset.mode = this.pickerMode ?? '';
    if (this.pickerMode === 'year') {
      const years = yearOptions(partsOf(this.now()).year, d.year);
      html = `<div class="rmp-grid rmp-years">${years.map((y) => cell('pick-year', y, y, y === d.year ? ' is-on' : '')).join('')}</div>`;
    } else if (this.pickerMode === 'date') {
      const today = partsOf(this.now());
      const view = this.calendar;
      const cells = calendarCells(view, today, d).map((c) => {
        if (!c) return '<span class="rmp-cell is-blank"></span>';
        const cls = `${c.today ? ' is-today' : ''}${c.on ? ' is-on' : ''}`;
        return cell('pick-day', c.day, c.day, cls, c.past);
      });
      const atFirst = view.year === today.year && view.month === today.month;
      html = `<div class="rmp-calhead">` +
        `<button type="button" class="rmp-nav" data-action="cal-prev" title="上个月"${atFirst ? ' disabled' : ''}>${ICONS.prev}</button>` +
        `<span class="rmp-caltitle">${view.year} 年 ${view.month} 月</span>` +
        `<button type="button" class="rmp-nav" data-action="cal-next" title="下个月">${ICONS.next}</button></div>` +
        `<div class="rmp-grid rmp-days">${WEEKDAYS.map((w) => `<span class="rmp-weekday">${w}</span>`).join('')}${cells.join('')}</div>`;
    } else if (this.pickerMode === 'time') {
      const hours = Array.from({ length: 24 }, (_, h) => cell('pick-hour', h, pad2(h), h === d.hour ? ' is-on' : ''));
      const mins = Array.from({ length: 12 }, (_, i) => cell('pick-min', i * 5, pad2(i * 5), i * 5 === d.minute ? ' is-on' : ''));
      html = `<div class="rmp-title">小时</div><div class="rmp-grid rmp-six">${hours.join('')}</div>` +
        `<div class="rmp-title">分钟</div><div class="rmp-grid rmp-six">${mins.join('')}</div>`;
    }
    this.picker.innerHTML = html;
  }

  pick(action, value) {
    const d = this.draft;
    if (action === 'pick-year') d.year = value;
    else if (action === 'pick-day') Object.assign(d, { year: this.calendar.year, month: this.calendar.month, day: value });
    else if (action === 'pick-hour') d.hour = value;
    else if (action === 'pick-min') d.minute = value;
    else if (action === 'cal-prev' || action === 'cal-next') {
      this.calendar = stepMonth(this.calendar, action === 'cal-prev' ? -1 : 1, partsOf(this.now()));
    }
    this.bad.clear();
    this.renderTimeButtons();
    this.renderPicker();
  }

  applyPreset(index) {
    const preset = PRESETS[index];
    if (!preset) return;
    this.closePicker();
    this.draft = partsOf(preset.at(this.now()));
    this.bad.clear();
    this.renderTimeButtons();
  }

  // ---- publish -----------------------------------------------------------------------

  next() {
    if (this.stage === 1) {
      if (this.input.value.trim() === '') {
        this.notify(TEXT.emptyText);
        this.focusInput();
        return;
      }
      this.setStage(3);
    } else if (this.stage === 3) {
      this.publish();
    }
  }

  publish() {
    const text = this.input.value.trim();
    if (!isValidParts(this.draft)) {
      this.notify(TEXT.badDate);
      this.bad.add('date');
      this.renderTimeButtons();
      return;
    }
    const at = timeOf(this.draft);
    const now = this.now();
    if (at <= now + EARLIEST_AHEAD_MS) {
      this.notify(TEXT.past);
      this.draft = partsOf(now + 3600_000);
      for (const mode of ['year', 'date', 'time']) this.bad.add(mode);
      this.renderTimeButtons();
      if (this.pickerMode) this.renderPicker();
      return;
    }
    this.list = [...this.list, { id: newReminderId(now), text, at, status: 'pending' }];
    writeReminders(this.storage, this.list, this.log);
    this.close();
    this.notify(TEXT.saved(whenText(at, now), text));
  }

  // ---- input -------------------------------------------------------------------------

  onClick(event) {
    const target = event.target.closest?.('[data-action]');
    if (!target || !this.root.contains(target) || target.disabled) return;
    const { action } = target.dataset;
    if (action === 'lead') {
      const stage = this.stage === 1 ? 2 : 1;
      this.setStage(stage);
      if (stage !== 2) this.focusInput();
    } else if (action === 'go') {
      this.next();
    } else if (action === 'add') {
      this.setStage(1);
      this.focusInput();
    } else if (action === 'preset') {
      this.applyPreset(Number(target.dataset.index));
    } else if (action === 'picker') {
      this.togglePicker(target.dataset.picker);
    } else if (action.startsWith('pick-') || action.startsWith('cal-')) {
      this.pick(action, Number(target.dataset.value));
    }
  }

  onInputKey(event) {
    if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    this.next();
  }

  onKey(event) {
    if (!this.isOpen || event.key !== 'Escape' || event.isComposing) return;
    event.preventDefault();
    if (this.pickerMode) {
      this.closePicker();
    } else if (this.stage !== 1) {
      this.setStage(1);
      this.focusInput();
    } else {
      this.close();
    }
  }

  onOutside(event) {
    if (!this.isOpen || this.now() - this.openedAt < OUTSIDE_GRACE_MS) return;
    const target = event.target;
    const inStage = target?.closest?.('#stage');
    if (event.button === 0 && inStage) return;
    if (!this.root.contains(target)) {
      this.close();
      return;
    }
    if (this.pickerMode && !this.picker.contains(target) && !this.times.contains(target)) this.closePicker();
  }

  dispose() {
    this.win.clearInterval(this.tickTimer);
    this.win.clearTimeout(this.closeTimer);
    for (const t of this.sheetTimers.values()) this.win.clearTimeout(t);
    this.root.removeEventListener('click', this.onClick);
    this.input.removeEventListener('keydown', this.onInputKey);
    this.scroller.removeEventListener('scroll', this.onScroll);
    this.doc.removeEventListener('keydown', this.onKey);
    this.doc.removeEventListener('pointerdown', this.onOutside, true);
    if (this.isOpen) this.lock?.set(LOCK_NAME, false);
    this.doc.body.classList.remove('rmp-open');
  }
}
