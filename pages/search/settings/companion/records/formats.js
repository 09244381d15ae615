// How the records view writes durations, times, days, activities and end reasons.
import { ACTIVITY, END_REASON } from '../../../../shared/activities.js';

/** Duration in words: "2分5秒" with seconds, "1小时1分" or "25分钟" without. */
export function durationWords(seconds, withSeconds = false) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  const m = Math.floor(s / 60);
  const h = Math.floor(m / 60);
  const r = s % 60;
  if (withSeconds && r !== 0) {
    return `${h > 0 ? `${h}小时` : ''}${h > 0 ? m % 60 : m}分${r}秒`;
  }
  if (h > 0) return `${h}小时${m % 60 !== 0 ? `${m % 60}分` : ''}`;
  return `${m}分钟`;
}

const two = (n) => String(n).padStart(2, '0');

/** Clock duration "hh:mm:ss"; hours go past 24. */
export function clockDuration(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}

const TIME = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const DATE_TIME = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
});

/** "08:05" */
export const timeOfDay = (ms) => TIME.format(new Date(ms));
/** "2026/01/02 08:05" */
export const dateTime = (ms) => DATE_TIME.format(new Date(ms));

/** The local calendar date of an instant (or a Date) as "YYYY-MM-DD". */
export function dayKey(at) {
  const d = at instanceof Date ? at : new Date(at);
  return `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** The local date `days` calendar days after the instant's own (negative: before). */
export function shiftDay(at, days) {
  const d = new Date(at);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, 12);
}

function parseKey(key) {
  const [y, m, d] = key.split('-').map(Number);
  return { y, m, d };
}

const WEEKDAYS = '日一二三四五六';

/** "今天 · 3月5日", "周一 · 3月2日", "周四 · 2025年12月31日". */
export function dayLabel(key, now) {
  const { y, m, d } = parseKey(key);
  let name;
  if (key === dayKey(now)) name = '今天';
  else if (key === dayKey(shiftDay(now, -1))) name = '昨天';
  else name = `周${WEEKDAYS[new Date(y, m - 1, d, 12).getDay()]}`;
  const year = y !== new Date(now).getFullYear() ? `${y}年` : '';
  return `${name} · ${year}${m}月${d}日`;
}

/** Heading before the first day of a month: "2026年3月". */
export function monthHeading(key) {
  const { y, m } = parseKey(key);
  return `${y}年${m}月`;
}

const ACTIVITY_NAMES = { movie: '一起看电影', work: '一起工作', game: '一起玩游戏', sleep: '一起睡觉' };
export const ACTIVITIES = [ACTIVITY.movie, ACTIVITY.work, ACTIVITY.game, ACTIVITY.sleep];
export const activityName = (id) => ACTIVITY_NAMES[id] ?? '陪伴';

const LONG_REASONS = {
  completed: '自然完成', stopped: '主动停止', replaced: '切换陪伴', interrupted: '意外中断', recovery_rejected: '恢复时放弃',
};
const SHORT_REASONS = {
  completed: '已完成', stopped: '提前结束', replaced: '已切换', interrupted: '已中断', recovery_rejected: '提前结束',
};

/** The detail's words for how a session ended; unknown reasons as they are. */
export const longReason = (reason) => LONG_REASONS[reason] ?? String(reason);

/** The row's badge: its words and its tone (green, red or amber). */
export function reasonBadge(reason) {
  const tone = reason === END_REASON.completed ? 'green' : reason === END_REASON.interrupted ? 'red' : 'amber';
  return { text: SHORT_REASONS[reason] ?? '已结束', tone };
}
