// The stat boxes and the running session's card, recomputed every second from the
// overview answer and the page's own clock.
import { escapeHtml } from '../../../../shared/escape.js';
import { activityName, clockDuration, durationWords } from './formats.js';

/** Seconds the running session has counted by `now`, never past its target. */
export function liveSeconds(current, now) {
  const extra = current.paused ? 0 : Math.max(0, now - current.checkpointAt);
  return Math.min(current.targetSeconds, Math.floor((current.activeMs + extra) / 1000));
}

/** The texts of the stat boxes and the current card for an overview answer at `now`. */
export function overviewTexts(overview, now) {
  if (!overview) return { today: '—', total: '—', count: '—', current: null };
  const current = overview.current;
  const live = current ? liveSeconds(current, now) : 0;
  const extra = current && !current.paused ? Math.max(0, live - current.effectiveSeconds) : 0;
  return {
    today: durationWords(overview.todaySeconds + extra, true),
    total: durationWords(overview.totalSeconds + extra, false),
    count: `${overview.finishedCount}次`,
    current: current && {
      title: `进行中 · ${activityName(current.activityId)}`,
      clock: `${clockDuration(live)} / ${clockDuration(current.targetSeconds)}`,
      state: `${current.paused ? '已暂停' : '陪伴中'} · 不计入已结束次数`,
      paused: current.paused,
    },
  };
}

export function currentCardHtml(card) {
  if (!card) return '';
  return `<div class="records-current${card.paused ? ' paused' : ''}">
    <strong>${escapeHtml(card.title)}</strong>
    <span class="records-current-clock">${escapeHtml(card.clock)}</span>
    <span class="records-current-state">${escapeHtml(card.state)}</span>
  </div>`;
}

export function overviewErrorHtml(error) {
  if (!error) return '';
  return `<p class="records-error">统计读取失败：${escapeHtml(error)} <button type="button" class="records-link" data-action="retry-overview">重试</button></p>`;
}
