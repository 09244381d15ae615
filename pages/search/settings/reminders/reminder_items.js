// The stored reminder list as this view sees it, and the add dialog's validation.
import { escapeHtml } from '../../../shared/escape.js';

export const REMINDERS_KEY = 'lumo.reminders.v1';
export const TEXT_MAX = 80;

/** The stored items; anything unreadable reads as an empty list (and is flagged). */
export function readReminders(storage) {
  try {
    const parsed = JSON.parse(storage.getItem(REMINDERS_KEY) ?? '[]');
    if (!Array.isArray(parsed)) throw new TypeError(`${REMINDERS_KEY} is not an array`);
    return { items: parsed, unreadable: null };
  } catch (error) {
    return { items: [], unreadable: error };
  }
}

/** "YYYY-MM-DDTHH:MM" of a local date-and-time input, as an instant; NaN when it is not one. */
export function parseLocalDateTime(value) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(String(value));
  if (!m) return NaN;
  const [y, mo, d, h, mi, s] = m.slice(1).map((part) => Number(part ?? 0));
  const date = new Date(y, mo - 1, d, h, mi, s);
  // 2026-02-30 rolls over to March: not a date.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return NaN;
  return date.getTime();
}

/** The value for a local date-and-time input showing `ms` (seconds left out). */
export function localInputValue(ms) {
  const d = new Date(ms);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

/**
 * What saving the dialog does: `{focus: 'text' | 'time'}` when a field is wrong,
 * otherwise `{item}`, the new reminder.
 */
export function reminderFromDialog({ text, time }, now) {
  const trimmed = String(text).trim();
  if (!trimmed) return { focus: 'text' };
  const at = parseLocalDateTime(time);
  if (!Number.isFinite(at) || at <= now) return { focus: 'time' };
  return { item: { id: `r${now}`, text: trimmed, at, status: 'pending' } };
}

const when = (at) => {
  const d = new Date(at);
  return Number.isFinite(d.getTime()) ? d.toLocaleString('zh-CN') : String(at);
};

/** The list's markup, in stored order. */
export function reminderRowsHtml(items) {
  if (items.length === 0) return '<p class="reminder-empty">暂无提醒</p>';
  return items.map((item) => `
    <div class="reminder-row">
      <div class="setting-card-text">
        <strong>${escapeHtml(item?.text ?? '')}</strong>
        <span>${escapeHtml(`${when(item?.at)} · ${item?.status ?? ''}`)}</span>
      </div>
      <button type="button" class="setting-button reminder-delete" data-id="${escapeHtml(item?.id ?? '')}">删除</button>
    </div>`).join('');
}
