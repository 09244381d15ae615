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
const closedRows = new WeakMap();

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
  let row = !open && !busy ? closedRows.get(s) : undefined;
  if (row === undefined) {
    row = rowHtml(s, open, busy);
    if (!open && !busy) closedRows.set(s, row);
  }
  return `<div class="records-session-item">
    ${row}
    ${open ? detailHtml(state) : ''}
  </div>`;
}

function dayBodyHtml(day, state) {
  const date = ` data-date="${escapeHtml(day.date)}"`;
  const parts = [];
  if (day.loading && !day.sessions.length) parts.push('<p class="records-muted">正在读取当天记录…</p>');
  if (day.error) parts.push(`<p class="records-error">${escapeHtml(day.error)} ${retry('more-sessions', date)}</p>`);
  parts.push(...day.sessions.map((s) => sessionHtml(s, state)));
  if (day.hasMore && !day.error) {
    const text = day.loading ? '正在加载…' : `展开当天剩余记录（${day.count - day.sessions.length}条）`;
    parts.push(`<button type="button" class="setting-button records-more" data-action="more-sessions"${date}${day.loading ? ' disabled' : ''}>${text}</button>`);
  }
  return `<div class="records-day-body">${parts.join('')}</div>`;
}

function dayHtml(day, state, now) {
  return `<section class="records-day${day.expanded ? ' expanded' : ''}" data-day="${escapeHtml(day.date)}">
    <button type="button" class="records-day-head" data-action="day" data-date="${escapeHtml(day.date)}" aria-expanded="${day.expanded}">
      <strong>${escapeHtml(dayLabel(day.date, now))}</strong>
      <span>${day.count}次陪伴 · ${escapeHtml(durationWords(day.effectiveSeconds))}</span>
      ${CHEVRON}
    </button>
    ${day.expanded ? dayBodyHtml(day, state) : ''}
  </section>`;
}

/**
 * The day groups, with a month heading before each month's first day when asked: one
 * element's markup per entry, so that only the entries that change are drawn again.
 */
export function dayGroupParts(state, now, monthHeadings) {
  let month = '';
  const parts = [];
  for (const day of state.days) {
    const m = day.date.slice(0, 7);
    if (monthHeadings && m !== month) parts.push(`<h3 class="records-month">${monthHeading(day.date)}</h3>`);
    month = m;
    parts.push(dayHtml(day, state, now));
  }
  return parts;
}
