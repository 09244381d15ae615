// Merging pages of the days and sessions queries into what is listed.

/** A day group as listed, from one entry of a days answer. */
export const newDay = ({ date, count, effectiveSeconds }) => ({
  date, count, effectiveSeconds, expanded: false, sessions: [], cursor: null, hasMore: false,
  loading: false, error: '', loaded: false,
});

/**
 * Folds a days answer into `list`: listed days keep their state and take the new
 * count and time; a first page adds unseen days in order, a next page appends them.
 */
export function mergeDays(list, answered, next) {
  const byDate = new Map(list.map((day) => [day.date, day]));
  const fresh = [];
  for (const a of answered) {
    const known = byDate.get(a.date);
    if (known) {
      known.count = a.count;
      known.effectiveSeconds = a.effectiveSeconds;
      if (!next) fresh.push(known);
    } else {
      const day = newDay(a);
      byDate.set(a.date, day);
      fresh.push(day);
    }
  }
  if (next) return [...list, ...fresh.filter((day) => !list.includes(day))];
  const seen = new Set(fresh);
  return [...fresh, ...list.filter((day) => !seen.has(day))];
}

/** A sessions page appended to those listed, skipping any already there. */
export function appendSessions(listed, answered) {
  const ids = new Set(listed.map((s) => s.sessionId));
  return [...listed, ...answered.filter((s) => !ids.has(s.sessionId))];
}
