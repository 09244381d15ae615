// The records chart's columns: per day the finished sessions' seconds of each activity.
import { shortDate } from '../../charts/chart_days.js';
import { ACTIVITIES, activityName, durationWords } from './formats.js';

/**
 * One column per day of `days` (oldest first), its segments in the activities' fixed
 * order (the bottom of the stack first). `byActivity` holds, per activity, the
 * `companion_days` rows {date, effectiveSeconds}; dates outside `days` are ignored.
 */
export function stackDays(days, byActivity) {
  const seconds = new Map(days.map((d) => [d, Object.fromEntries(ACTIVITIES.map((a) => [a, 0]))]));
  for (const activity of ACTIVITIES) {
    for (const row of byActivity[activity] ?? []) {
      const day = seconds.get(row.date);
      if (day) day[activity] += Number(row.effectiveSeconds) || 0;
    }
  }
  return days.map((date) => {
    const of = seconds.get(date);
    const segments = ACTIVITIES.map((series) => ({ series, value: of[series] }));
    const total = segments.reduce((s, x) => s + x.value, 0);
    const parts = segments.filter((x) => x.value > 0).map((x) => `${activityName(x.series)} ${durationWords(x.value, true)}`);
    return { date, segments, total, title: [`${shortDate(date)} · 共 ${durationWords(total, true)}`, ...parts].join('\n') };
  });
}
