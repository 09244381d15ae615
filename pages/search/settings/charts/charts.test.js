import { afterAll, describe, expect, it } from 'vitest';
import { chartSvg, plotArea, stackColumn } from './bar_chart.js';
import { lastDays, shortDate } from './chart_days.js';
import { countSteps, DURATION_STEPS, durationTick, niceScale } from './scale.js';

const zone = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => { process.env.TZ = zone; });

/** The calendar dates from `first` to `last`, counted in UTC where every day has 24 hours. */
function calendar(first, last) {
  const out = [];
  for (let t = Date.parse(`${first}T00:00:00Z`); t <= Date.parse(`${last}T00:00:00Z`); t += 86_400_000) {
    out.push(new Date(t).toISOString().slice(0, 10));
  }
  return out;
}

describe('chart days', () => {
  it.each([
    // Just after midnight following the spring change (a 23-hour day) and the autumn one (25 hours).
    ['2026-03-09T00:30', '2026-02-08', '2026-03-09'],
    ['2026-11-01T23:30', '2026-10-03', '2026-11-01'],
    ['2026-11-02T00:10', '2026-10-04', '2026-11-02'],
    ['2027-01-01T00:00', '2026-12-03', '2027-01-01'],
  ])('30 days ending %s run from %s to %s, each date once', (local, first, last) => {
    const days = lastDays(new Date(local).getTime(), 30);
    expect(days).toEqual(calendar(first, last));
  });

  it('writes dates as month/day without zeros', () => {
    expect([shortDate('2026-03-09'), shortDate('2026-12-31')]).toEqual(['3/9', '12/31']);
  });
});

describe('value axis', () => {
  it.each([
    ['nothing', 0, DURATION_STEPS, 60, [0, 60]],
    ['under a minute', 59, DURATION_STEPS, 60, [0, 60]],
    ['25 minutes', 1500, DURATION_STEPS, 1800, [0, 600, 1200, 1800]],
    ['just over an hour', 3660, DURATION_STEPS, 5400, [0, 1800, 3600, 5400]],
    ['a 13-hour day', 46_800, DURATION_STEPS, 57_600, [0, 14_400, 28_800, 43_200, 57_600]],
    ['the daily cap', 36, countSteps(36), 40, [0, 10, 20, 30, 40]],
    ['one point', 1, countSteps(1), 1, [0, 1]],
    ['five points', 5, countSteps(5), 6, [0, 2, 4, 6]],
    ['a day far over the cap', 430, countSteps(430), 600, [0, 200, 400, 600]],
  ])('%s', (_, max, steps, top, ticks) => {
    const scale = niceScale(max, steps);
    expect(scale.top).toBe(top);
    expect(scale.ticks).toEqual(ticks);
  });

  it.each([[0, '0'], [300, '5分'], [1800, '30分'], [3600, '1小时'], [5400, '1.5小时'], [43_200, '12小时']])(
    'a tick at %i s reads %s', (seconds, text) => expect(durationTick(seconds)).toBe(text),
  );
});

describe('columns', () => {
  const plot = plotArea(600, 140); // bottom 116, 104 px high

  it('stacks from the bottom in the order given, leaves zeros out and keeps a tiny value visible', () => {
    const rects = stackColumn([
      { series: 'movie', value: 0 }, { series: 'work', value: 1800 }, { series: 'game', value: 1 }, { series: 'sleep', value: 1800 },
    ], 3600, plot);
    expect(rects.map((r) => [r.series, r.y, r.height])).toEqual([['work', 64, 52], ['game', 63, 1], ['sleep', 12, 51]]);
    // Each segment starts where the one below it ends.
    rects.slice(1).forEach((r, i) => expect(r.y + r.height).toBe(rects[i].y));
  });

  it('draws every day (an empty one as its hover area only), a date every seventh day back from the last, and the cap line', () => {
    const columns = Array.from({ length: 30 }, (_, i) => ({
      date: `2026-11-${String(i + 1).padStart(2, '0')}`, title: `t${i}`, segments: [{ series: 'points', value: i === 3 ? 0 : 36 }],
    }));
    const svg = chartSvg({ width: 600, height: 140, label: 'x', columns, scale: niceScale(36, countSteps(36)), tickLabel: String, cap: { value: 36, title: 'cap' } });
    expect(svg.match(/class="chart-column"/g)).toHaveLength(30);
    expect(svg.match(/class="chart-bar /g)).toHaveLength(29);
    expect([...svg.matchAll(/class="chart-day"[^>]*>([^<]*)</g)].map((m) => m[1])).toEqual(['11/2', '11/9', '11/16', '11/23', '11/30']);
    // 36 of 40 on a 104 px plot: 94 px above the bottom, on the half pixel.
    expect(svg).toMatch(/class="chart-cap" data-value="36" x1="48" x2="582" y1="22.5" y2="22.5"/);
    expect(svg).toMatch(/data-value="36" x="\d+" y="22" width="\d+" height="94"/);
  });
});
