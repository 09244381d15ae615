// Markup of the listed days: month headings, day groups, session rows and details.
import { escapeHtml } from '../../../../shared/escape.js';
import { activityIcon, CHEVRON } from './icons.js';
import {
  activityName, dateTime, dayLabel, durationWords, longReason, monthHeading, reasonBadge, timeOfDay,
} from './formats.js';

const retry = (action, attrs = '', text = '重试', disabled = false) =>
  `<button type="button" class="records-link" data-action="${action}"${attrs}${disabled ? ' disabled' : ''}>${text}</button>`;

function detailHtml(state) {
  if (state.detailError) {
    return `<div class="records-detail" data-detail="${escapeHtml(state.openSession)}"><p class="records-error">${escapeHtml(state.detailError)} ${
      retry('retry-detail', ` data-id="${escapeHtml(state.openSession)}"`, state.detailRetrying ? '重试中…' : '重试', state.detailRetrying)}</p></div>`;
  }
  const d = state.detail;
  const cell = (label, value) => `<div><dt>${label}</dt><dd>${escapeHtml(value)}</dd></div>`;
  return `<div class="records-detail" data-detail="${escapeHtml(state.openSession)}">
    <dl class="records-detail-grid">
      ${cell('计划时长', durationWords(d.targetSeconds))}
      ${cell('暂停时长', durationWords(d.pausedSeconds, true))}
      ${cell('开始时间', dateTime(d.startedAt))}
      ${cell('有效陪伴', durationWords(d.effectiveSeconds, true))}
      ${cell('结束方式', longReason(d.endReason))}
      ${cell('结束时间', dateTime(d.endedAt))}
    </dl>
    <p class="records-note">实际陪伴时长不包含暂停时间。</p>
  </div>`;
}

// A closed row's markup depends on its session alone: it is kept with the answer's
// object, so a long list is not formatted again on every draw.
const closedItems = new WeakMap();

function rowHtml(s, open, busy) {
  const badge = reasonBadge(s.endReason);
  return `<button type="button" class="records-session" data-action="session" data-id="${escapeHtml(s.sessionId)}" aria-expanded="${open ? 'true' : 'false'}"${busy ? ' aria-busy="true"' : ''}>
      ${activityIcon(s.activityId)}
      <span class="records-session-name">${escapeHtml(activityName(s.activityId))}</span>
      <span class="records-session-time">${escapeHtml(timeOfDay(s.startedAt))} — ${escapeHtml(timeOfDay(s.endedAt))}</span>
      <span class="records-session-duration">${escapeHtml(durationWords(s.effectiveSeconds, true))}</span>
      <span class="records-badge ${badge.tone}">${escapeHtml(badge.text)}</span>
      ${CHEVRON}
    </button>`;
}

function sessionHtml(s, state) {
  const open = state.openSession === s.sessionId && (state.detail || state.detailError);
  const busy = state.busySession === s.sessionId;
  const plain = !open && !busy;
  let item = plain ? closedItems.get(s) : undefined;
  if (item === undefined) {
    item = `<div class="records-session-item">
    ${rowHtml(s, open, busy)}
    ${open ? detailHtml(state) : ''}
  </div>`;
    if (plain) closedItems.set(s, item);
  }
  return item;
}

/**
 * The children of an open day's body, in order, each as { key, html }: one element's
 * markup per entry, keyed so that a drawn element can be matched with its successor.
 */
export function dayBodyParts(day, state) {
  const date = ` data-date="${escapeHtml(day.date)}"`;
  const parts = [];
  if (day.loading && !day.sessions.length) parts.push({ key: 'loading', html: '<p class="records-muted">正在读取当天记录…</p>' });
  if (day.error) parts.push({ key: 'error', html: `<p class="records-error">${escapeHtml(day.error)} ${retry('more-sessions', date)}</p>` });
  for (const s of day.sessions) parts.push({ key: s.sessionId, html: sessionHtml(s, state) });
  if (day.hasMore && !day.error) {
    const text = day.loading ? '正在加载…' : `展开当天剩余记录（${day.count - day.sessions.length}条）`;
    parts.push({ key: 'more', html: `<button type="button" class="setting-button records-more" data-action="more-sessions"${date}${day.loading ? ' disabled' : ''}>${text}</button>` });
  }
  return parts;
}

export const DAY_BODY_OPEN = '<div class="records-day-body">';

/** What a day's head shows inside its button. */
export function dayHeadInner(day, now) {
  return `
      <strong>${escapeHtml(dayLabel(day.date, now))}</strong>
      <span>${day.count}次陪伴 · ${escapeHtml(durationWords(day.effectiveSeconds))}</span>
      ${CHEVRON}
    `;
}

export const dayClass = (day) => `records-day${day.expanded ? ' expanded' : ''}`;

/** A day's group, with `parts` (from dayBodyParts) in its body when it is open. */
export function dayHtml(day, now, parts) {
  const body = parts ? `${DAY_BODY_OPEN}${parts.map((p) => p.html).join('')}</div>` : '';
  return `<section class="${dayClass(day)}" data-day="${escapeHtml(day.date)}">${dayHeadHtml(day, now)}${body}</section>`;
}

function dayHeadHtml(day, now) {
  return `<button type="button" class="records-day-head" data-action="day" data-date="${escapeHtml(day.date)}" aria-expanded="${day.expanded}">${dayHeadInner(day, now)}</button>`;
}

export const monthHeadingHtml = (date) => `<h3 class="records-month">${monthHeading(date)}</h3>`;

/**
 * The day groups as whole markup, with a month heading before each month's first day
 * when asked: one element's markup per entry.
 */
export function dayGroupParts(state, now, monthHeadings) {
  let month = '';
  const parts = [];
  for (const day of state.days) {
    const m = day.date.slice(0, 7);
    if (monthHeadings && m !== month) parts.push(monthHeadingHtml(day.date));
    month = m;
    parts.push(dayHtml(day, now, day.expanded ? dayBodyParts(day, state) : null));
  }
  return parts;
}
