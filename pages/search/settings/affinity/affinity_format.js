// Texts of the affinity body that depend only on data: names, dates, times and the
// level progress. Nothing here touches the page.

const ACTIVITY_NAMES = { movie: '一起看电影', work: '一起工作', game: '一起玩游戏', sleep: '一起睡觉' };
const ACTIVITY_ICONS = { movie: '▣', work: '▱', game: '⌘' };

export const activityName = (id) => ACTIVITY_NAMES[id] ?? String(id);
export const activityIcon = (id) => ACTIVITY_ICONS[id] ?? '☾';

const TIME = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const DATE = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit' });

/** "HH:MM" of an instant in local time. */
export const timeOfDay = (ms) => TIME.format(new Date(ms));

/** A local calendar date as "YYYY-MM-DD", the form the core's filters read. */
export const filterDate = (date) => DATE.format(date).replace(/\//g, '-');

/** The filter of a range choice (`7`, `30`, `all`) on the local day of `now`. */
export function rangeDates(range, now) {
  if (range === 'all') return { from: null, to: null };
  const n = Number(range);
  const today = new Date(now);
  const first = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (n - 1));
  return { from: filterDate(first), to: filterDate(today) };
}

/** Null when the custom range can be applied, else the text that says why not. */
export function customRangeError(from, to) {
  if (!from || !to || from > to) return '请选择有效的开始和结束日期，开始日期不能晚于结束日期';
  return null;
}

/** "今天 · 12月6日" for today's "YYYY-MM-DD", else "12月6日". */
export function dayLabel(date, today) {
  const [, month, day] = date.split('-').map(Number);
  const label = `${month}月${day}日`;
  return date === today ? `今天 · ${label}` : label;
}

/** Whole minutes and the remaining seconds: "25分0秒". */
export const effectiveText = (seconds) => `${Math.floor(seconds / 60)}分${seconds % 60}秒`;

/** One quota day of a settlement: "2026-12-06（3/5，受限 2）". */
export const allocationText = (a) => `${a.rewardDay}（${a.awardedPoints}/${a.candidatePoints}，受限 ${a.cappedPoints}）`;

/**
 * The growth card's level line, progress text, next-step line and bar fraction (0–1)
 * from an `affinity_overview` answer.
 */
export function levelProgress({ totalAffinity: total, currentLevel: level, levelLower: lower, levelUpper: upper }) {
  if (upper === null || upper === undefined) {
    return { level: `${level}级`, progress: '已达最高级', next: '已达当前最高阶段。', fraction: 1 };
  }
  const span = upper - lower;
  const fraction = span > 0 ? Math.min(1, Math.max(0, (total - lower) / span)) : 1;
  return {
    level: `${level}级`,
    progress: `${total - lower} / ${span}`,
    next: `还需 ${upper - total} 点，升级到 ${level + 1} 级。`,
    fraction,
  };
}
