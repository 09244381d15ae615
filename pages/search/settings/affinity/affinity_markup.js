// The affinity body's fixed markup and the list drawn from its state.
import { escapeHtml as esc } from '../../../shared/escape.js';
import {
  activityIcon, activityName, allocationText, dayLabel, effectiveText, timeOfDay,
} from './affinity_format.js';
import { RANGE_MENU_HTML } from './range_menu.js';

export const AFFINITY_HTML = `
  <div class="setting-head-row">
    <div>
      <h2>亲密度</h2>
      <p class="setting-lead">每一次陪伴，都让我们更亲近。</p>
    </div>
    <button type="button" class="setting-button" id="affinity-rules">规则说明</button>
  </div>
  <p class="setting-amber" id="affinity-disabled" hidden>亲密度规则尚未启用，陪伴记录仍会正常保存。</p>
  <div class="affinity-card" id="affinity-growth" hidden>
    <div class="affinity-stat"><span>当前关系</span><strong id="affinity-level"></strong></div>
    <div class="affinity-stat"><span>累计亲密度</span><strong><b id="affinity-total">0</b> 点</strong></div>
    <div class="affinity-stat affinity-progress">
      <span>成长进度</span><strong id="affinity-progress-text"></strong>
      <div class="affinity-bar"><div id="affinity-bar-fill"></div></div>
      <small id="affinity-next"></small>
    </div>
  </div>
  <div class="affinity-today">
    <strong id="affinity-today">今日获得 0 / 36 点</strong>
    <span>陪伴结束后结算；每日上限仅按正式配置执行。</span>
  </div>
  <div id="affinity-chart" hidden></div>
  <div class="affinity-list-head">
    <h3>获得记录</h3>
    <span id="affinity-status"></span>
    ${RANGE_MENU_HTML}
  </div>
  <div class="affinity-custom" id="affinity-custom" hidden>
    <label>开始日期 <input type="date" id="affinity-from" /></label>
    <label>结束日期 <input type="date" id="affinity-to" /></label>
    <button type="button" class="setting-button primary" id="affinity-apply">应用</button>
    <button type="button" class="setting-button" id="affinity-clear">清除筛选</button>
  </div>
  <p class="affinity-error" id="affinity-error" hidden></p>
  <div class="affinity-list" id="affinity-list"></div>
  <button type="button" class="setting-button affinity-more" id="affinity-more" hidden>加载更早记录</button>`;

function entryHtml(entry, open) {
  const s = entry.settlement;
  const id = esc(s.sessionId);
  const detail = open ? `
        <div class="affinity-detail">基础点数：${esc(s.basePoints)} · 实际到账：${esc(s.actualDelta)}<br>额度日期：${esc(s.dayAllocations.map(allocationText).join('、'))}</div>` : '';
  return `
      <div class="affinity-entry${open ? ' open' : ''}" data-entry="${id}">
        <button type="button" class="affinity-entry-summary" data-entry-toggle="${id}" aria-expanded="${open}">
          <span class="affinity-icon" aria-hidden="true">${esc(activityIcon(entry.activityId))}</span>
          <span class="affinity-entry-text"><strong>${esc(activityName(entry.activityId))}</strong>
            <small>${esc(timeOfDay(s.settledAt))} · 有效陪伴${esc(effectiveText(s.effectiveSeconds))}</small></span>
          <span class="affinity-delta">+${esc(s.actualDelta)}</span>
        </button>${detail}
      </div>`;
}

function groupHtml(group, { today, openEntry }) {
  const date = esc(group.date);
  let inner = '';
  if (group.expanded) {
    inner = group.entries.map((e) => entryHtml(e, e.settlement.sessionId === openEntry)).join('');
    if (group.busy) inner += '\n      <p class="affinity-day-note">读取中…</p>';
    if (group.error) inner += `\n      <p class="affinity-day-note affinity-day-error">${esc(group.error)}</p>`;
    if (!group.busy && (group.error || group.cursor)) {
      const label = group.error ? '重试' : `展开当天剩余记录（${group.count - group.entries.length}条）`;
      inner += `\n      <button type="button" class="setting-button affinity-day-more" data-day-more="${date}">${esc(label)}</button>`;
    }
  }
  return `
    <section class="affinity-day${group.expanded ? ' expanded' : ''}" data-day="${date}">
      <button type="button" class="affinity-day-head" data-day-toggle="${date}" aria-expanded="${group.expanded}">
        <span class="affinity-chevron" aria-hidden="true">⌄</span>
        <strong>${esc(dayLabel(group.date, today))}</strong>
        <span>${esc(group.count)}次 · 共获得 ${esc(group.points)} 点</span>
      </button>${group.expanded ? `\n      <div class="affinity-entries">${inner}\n      </div>` : ''}
    </section>`;
}

/** The list: month headings (range `all` only), the day groups, the empty and end lines. */
export function listHtml(state, { range, today }) {
  if (!state.groups.length) {
    return !state.loading && !state.error ? '<p class="affinity-empty">这个范围内没有亲密度获得记录。</p>' : '';
  }
  let month = null;
  let html = '';
  for (const group of state.groups) {
    if (range === 'all' && group.date.slice(0, 7) !== month) {
      month = group.date.slice(0, 7);
      html += `\n    <h4 class="affinity-month">${esc(month)}</h4>`;
    }
    html += groupHtml(group, { today, openEntry: state.openEntry });
  }
  if (!state.cursor && !state.error && !state.loading) html += '\n    <p class="affinity-end">已显示全部日期</p>';
  return html;
}

/** The status text beside the list head. */
export function statusText(state) {
  if (state.loading) return '读取中…';
  return state.error || `共 ${state.totalCount} 条记录`;
}

/** The more button: hidden, or its label and whether it can be pressed. */
export function moreButton(state) {
  if (state.loading) return { shown: true, label: '正在加载…', disabled: true };
  if (state.error) return { shown: true, label: '加载失败，重试', disabled: false };
  if (state.cursor) return { shown: true, label: '加载更早记录', disabled: false };
  return { shown: false, label: '加载更早记录', disabled: false };
}
