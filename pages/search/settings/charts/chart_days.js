// The calendar days a chart spans and how its axis writes them. Days are counted on
// the calendar, never in 24-hour steps, so a daylight-saving change (a 23- or 25-hour
// day) neither skips nor repeats a date.

const two = (n) => String(n).padStart(2, '0');

/** The local dates "YYYY-MM-DD" of the `count` days ending with the day of `now`, oldest first. */
export function lastDays(now, count) {
  const today = new Date(now);
  const days = [];
  for (let back = count - 1; back >= 0; back -= 1) {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, 12);
    days.push(`${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())}`);
  }
  return days;
}

/** "12/6" for "2026-12-06". */
export function shortDate(key) {
  const [, m, d] = key.split('-').map(Number);
  return `${m}/${d}`;
}
