// The value axis of a chart: a round top and three or four evenly spaced ticks.

const MAX_INTERVALS = 4;

/** Tick steps for durations in seconds: whole minutes below an hour, then half and whole hours. */
export const DURATION_STEPS = [60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 14400, 21600, 28800, 43200, 86400];

/** Tick steps for counts: 1, 2, 5, 10, 20, 50, … */
export function countSteps(max) {
  const steps = [];
  for (let p = 1; steps.length === 0 || steps.at(-1) * MAX_INTERVALS < max; p *= 10) steps.push(p, 2 * p, 5 * p);
  return steps;
}

/**
 * The smallest step of `steps` that covers `max` in at most four intervals, the top of
 * the axis (a whole number of steps, at least one) and the ticks from 0 to the top.
 */
export function niceScale(max, steps) {
  const value = Math.max(0, Number(max) || 0);
  const step = steps.find((s) => value <= s * MAX_INTERVALS) ?? steps.at(-1);
  const intervals = Math.max(1, Math.ceil(value / step));
  const ticks = Array.from({ length: intervals + 1 }, (_, i) => i * step);
  return { step, top: intervals * step, ticks };
}

/** A duration tick: "0", "30分", "1小时", "1.5小时". */
export function durationTick(seconds) {
  if (seconds === 0) return '0';
  if (seconds < 3600) return `${Math.round(seconds / 60)}分`;
  return `${Math.round((seconds / 3600) * 10) / 10}小时`;
}
