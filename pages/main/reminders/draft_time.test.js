import { afterAll, describe, expect, it } from 'vitest';
import {
  PRESETS, calendarCells, isValidParts, nextWholeHour, partsOf, roundMinute, stepMonth, timeOf, whenText, yearOptions,
} from './draft_time.js';

// Local time is the point of these rules: run them in a zone with daylight saving
// (set before the tables below are built).
const zone = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => { process.env.TZ = zone; });

const local = (y, mo, d, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const parts = (year, month, day, hour = 0, minute = 0) => ({ year, month, day, hour, minute });
const preset = (label) => PRESETS.find((p) => p.label === label);

describe('quick presets', () => {
  it.each([
    ['今晚 18:00', local(2026, 6, 3, 18, 30), parts(2026, 6, 4, 18, 0)],
    ['今晚 18:00', local(2026, 6, 3, 18, 0), parts(2026, 6, 4, 18, 0)],
    ['今晚 18:00', local(2026, 6, 3, 17, 59, 59), parts(2026, 6, 3, 18, 0)],
    ['30 分钟后', local(2026, 6, 3, 14, 7, 20), parts(2026, 6, 3, 14, 37)],
    ['1 小时后', local(2026, 12, 31, 23, 30), parts(2027, 1, 1, 0, 30)],
    ['明早 9:00', local(2026, 2, 28, 22, 0), parts(2026, 3, 1, 9, 0)],
    // The night the clocks go forward is 23 hours long; tomorrow 9:00 is still 9:00.
    ['明早 9:00', local(2026, 3, 7, 10, 0), parts(2026, 3, 8, 9, 0)],
  ])('%s at %s', (label, now, expected) => {
    expect(partsOf(preset(label).at(now))).toEqual(expected);
  });

  it('"30 分钟后" at 14:07 is shown as 14:35 once the time picker rounds it', () => {
    const p = partsOf(preset('30 分钟后').at(local(2026, 6, 3, 14, 7)));
    expect(roundMinute(p.minute)).toBe(35);
    expect([0, 2, 3, 57, 59].map(roundMinute)).toEqual([0, 0, 5, 55, 55]);
  });

  it('the draft starts at the next whole hour', () => {
    expect(partsOf(nextWholeHour(local(2026, 6, 3, 14, 59, 59)))).toEqual(parts(2026, 6, 3, 15, 0));
    expect(partsOf(nextWholeHour(local(2026, 12, 31, 23, 1)))).toEqual(parts(2027, 1, 1, 0, 0));
  });
});

describe('draft validity', () => {
  it.each([
    [parts(2026, 2, 28, 9, 0), true],
    [parts(2026, 2, 29, 9, 0), false],
    [parts(2028, 2, 29, 9, 0), true],
    [parts(2026, 2, 30, 9, 0), false],
    [parts(2026, 4, 31, 9, 0), false],
    [parts(2026, 3, 8, 2, 30), false], // skipped when the clocks go forward
    [parts(2026, 3, 8, 3, 0), true],
    [parts(2026, 11, 1, 1, 30), true], // happens twice when they go back: still exists
  ])('%o → %s', (p, valid) => {
    expect(isValidParts(p)).toBe(valid);
    if (valid) expect(partsOf(timeOf(p))).toEqual(p);
  });
});

describe('year picker', () => {
  it.each([
    [2026, 2030, [2026, 2033]],
    [2026, 2040, [2033, 2040]],
    [2026, 2026, [2026, 2033]],
    [2026, 2024, [2024, 2031]],
  ])('current %i, draft %i', (current, draft, [first, last]) => {
    const years = yearOptions(current, draft);
    expect(years).toHaveLength(8);
    expect([years[0], years[7]]).toEqual([first, last]);
  });
});

describe('date picker', () => {
  const today = parts(2026, 6, 17);

  it('lays out 42 cells, Monday first, marking past days, today and the draft day', () => {
    // 1 June 2026 is a Monday; 1 March 2026 a Sunday.
    const june = calendarCells({ year: 2026, month: 6 }, today, parts(2026, 6, 20));
    expect(june).toHaveLength(42);
    expect(june[0].day).toBe(1);
    expect(june.filter(Boolean)).toHaveLength(30);
    expect(june.slice(30).every((c) => c === null)).toBe(true);
    expect(june.filter((c) => c?.past).map((c) => c.day)).toEqual(Array.from({ length: 16 }, (_, i) => i + 1));
    expect(june.find((c) => c?.today).day).toBe(17);
    expect(june.filter((c) => c?.on).map((c) => c.day)).toEqual([20]);

    const march = calendarCells({ year: 2027, month: 3 }, today, parts(2026, 6, 20));
    expect(march.findIndex(Boolean)).toBe(0); // 1 March 2027 is a Monday
    const feb = calendarCells({ year: 2026, month: 2 }, parts(2026, 1, 1), parts(2026, 2, 1));
    expect(feb.findIndex(Boolean)).toBe(6); // 1 February 2026 is a Sunday
    expect(feb.filter(Boolean)).toHaveLength(28);
    expect(feb[6].on).toBe(true);
    expect(feb.some((c) => c?.past)).toBe(false);
  });

  it.each([
    [{ year: 2026, month: 6 }, -1, { year: 2026, month: 6 }],
    [{ year: 2026, month: 12 }, 1, { year: 2027, month: 1 }],
    [{ year: 2027, month: 1 }, -1, { year: 2026, month: 12 }],
    [{ year: 2025, month: 3 }, 1, { year: 2026, month: 6 }], // a shown month in the past snaps back
  ])('month %o moved by %i', (view, delta, expected) => {
    expect(stepMonth(view, delta, today)).toEqual(expected);
  });
});

describe('when a published reminder will speak', () => {
  const now = local(2026, 12, 31, 20, 15);
  it.each([
    [local(2026, 12, 31, 21, 5), '今天 21:05'],
    [local(2027, 1, 1, 8, 0), '明天 08:00'],
    [local(2027, 1, 2, 8, 0), '2027/1/2 08:00'],
    [local(2026, 6, 17, 9, 0), '6/17 09:00'],
  ])('%s → %s', (at, text) => {
    expect(whenText(at, now)).toBe(text);
  });
  it('uses month/day within the year', () => {
    expect(whenText(local(2026, 3, 9, 7, 5), local(2026, 3, 1, 12, 0))).toBe('3/9 07:05');
  });
});
