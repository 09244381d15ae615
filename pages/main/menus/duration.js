// The duration picker's numbers: its two columns and the seconds a choice makes.

export const HOURS = Object.freeze(Array.from({ length: 25 }, (_, i) => i));
export const MINUTES = Object.freeze(Array.from({ length: 11 }, (_, i) => 5 + i * 5));

/** Seconds for `hours` and `minutes`, or null when they are not a choice the picker offers. */
export function durationSeconds(hours, minutes) {
  if (!Number.isInteger(hours) || hours < 0 || hours > 24) return null;
  if (!Number.isInteger(minutes) || minutes < 5 || minutes > 55 || minutes % 5 !== 0) return null;
  return hours * 3600 + minutes * 60;
}

/** The entry a wheel turn selects: one down for a positive delta, else one up, held at the ends. */
export function wheelIndex(index, count, deltaY) {
  const next = index + (deltaY > 0 ? 1 : -1);
  return Math.min(count - 1, Math.max(0, next));
}
