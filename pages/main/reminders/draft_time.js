// The capsule's draft time ("parts": year, month 1..12, day, hour, minute in local
// time) and the date maths of its presets, pickers and wording. Pure; `now` is always
// passed in, so tests run on a fake clock and the TZ they set.

const HOUR_MS = 3600_000;
export const MINUTE_STEP = 5;
export const YEARS_OFFERED = 8;

/** The local parts of an instant (seconds dropped). */
export function partsOf(ms) {
  const d = new Date(ms);
  return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate(), hour: d.getHours(), minute: d.getMinutes() };
}

/** The instant of local parts, at 0 seconds (the engine's reading of a skipped time). */
export function timeOf(p) {
  const d = new Date(2000, 0, 1, 0, 0, 0, 0);
  d.setFullYear(p.year, p.month - 1, p.day);
  d.setHours(p.hour, p.minute, 0, 0);
  return d.getTime();
}

/** True when that local date and time exists: built and read back, the same five numbers. */
export function isValidParts(p) {
  const back = partsOf(timeOf(p));
  return back.year === p.year && back.month === p.month && back.day === p.day && back.hour === p.hour && back.minute === p.minute;
}

/** The next whole hour: now with minutes, seconds and milliseconds zeroed, plus an hour. */
export function nextWholeHour(now) {
  const d = new Date(now);
  d.setMinutes(0, 0, 0);
  return d.getTime() + HOUR_MS;
}

/** Local `hour`:00 on the day `dayOffset` days after now's. */
function atLocal(now, dayOffset, hour) {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + dayOffset, hour, 0, 0, 0).getTime();
}

/** The quick presets below the capsule, in order: label and the time it gives at `now`. */
export const PRESETS = Object.freeze([
  { label: '30 分钟后', at: (now) => now + 30 * 60_000 },
  { label: '1 小时后', at: (now) => now + HOUR_MS },
  {
    label: '今晚 18:00',
    at: (now) => {
      const today = atLocal(now, 0, 18);
      return today > now ? today : atLocal(now, 1, 18);
    },
  },
  { label: '明早 9:00', at: (now) => atLocal(now, 1, 9) },
]);

/** A minute rounded to the nearest step of 5, at most 55. */
export function roundMinute(minute) {
  return Math.min(60 - MINUTE_STEP, Math.round(minute / MINUTE_STEP) * MINUTE_STEP);
}

/** The years the year picker offers: 8 in a row from max(min(current, draft), draft − 7). */
export function yearOptions(currentYear, draftYear) {
  const first = Math.max(Math.min(currentYear, draftYear), draftYear - (YEARS_OFFERED - 1));
  return Array.from({ length: YEARS_OFFERED }, (_, i) => first + i);
}

/** Days in a month (1..12). */
export function daysInMonth(year, month) {
  return new Date(year, month, 0).getDate();
}

/** A shown month moved by `delta`, never before the month of `today` (parts). */
export function stepMonth(view, delta, today) {
  let year = view.year;
  let month = view.month + delta;
  while (month < 1) { month += 12; year -= 1; }
  while (month > 12) { month -= 12; year += 1; }
  if (year < today.year || (year === today.year && month < today.month)) return { year: today.year, month: today.month };
  return { year, month };
}

/**
 * The date picker's 42 cells for a month, weeks starting on Monday: null before the
 * 1st and after the last day; otherwise {day, past, today, on}.
 * @param {{year: number, month: number}} view
 * @param {{year: number, month: number, day: number}} today
 * @param {{year: number, month: number, day: number}} draft
 */
export function calendarCells(view, today, draft) {
  const lead = (new Date(view.year, view.month - 1, 1).getDay() + 6) % 7;
  const days = daysInMonth(view.year, view.month);
  const key = (y, m, d) => y * 10000 + m * 100 + d;
  const todayKey = key(today.year, today.month, today.day);
  const cells = [];
  for (let i = 0; i < 42; i += 1) {
    const day = i - lead + 1;
    if (day < 1 || day > days) { cells.push(null); continue; }
    const k = key(view.year, view.month, day);
    cells.push({
      day,
      past: k < todayKey,
      today: k === todayKey,
      on: view.year === draft.year && view.month === draft.month && day === draft.day,
    });
  }
  return cells;
}

const pad2 = (n) => String(n).padStart(2, '0');

/** "<hh>:<mm>". */
export function clockText(p) {
  return `${pad2(p.hour)}:${pad2(p.minute)}`;
}

/** The history row's time, "<month>/<day> <hh>:<mm>". */
export function rowTimeText(at) {
  const p = partsOf(at);
  return `${p.month}/${p.day} ${clockText(p)}`;
}

/** When a reminder will speak, for the publish notice: today, tomorrow, this year, another year. */
export function whenText(at, now) {
  const p = partsOf(at);
  const today = partsOf(now);
  const tomorrow = partsOf(atLocal(now, 1, 12));
  const same = (a, b) => a.year === b.year && a.month === b.month && a.day === b.day;
  if (same(p, today)) return `今天 ${clockText(p)}`;
  if (same(p, tomorrow)) return `明天 ${clockText(p)}`;
  if (p.year === today.year) return `${p.month}/${p.day} ${clockText(p)}`;
  return `${p.year}/${p.month}/${p.day} ${clockText(p)}`;
}
