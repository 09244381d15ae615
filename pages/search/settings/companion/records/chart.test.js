// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS } from '../../../../shared/commands.js';
import { RecordsChart } from './chart.js';
import { stackDays } from './chart_data.js';

const DAYS = ['2026-05-18', '2026-05-19', '2026-05-20'];

describe('records chart columns', () => {
  it('puts each activity on its day in the fixed stacking order, an empty day as zeros, other dates nowhere', () => {
    const columns = stackDays(DAYS, {
      sleep: [{ date: '2026-05-20', effectiveSeconds: 60 }],
      work: [{ date: '2026-05-20', effectiveSeconds: 3660 }, { date: '2026-05-18', effectiveSeconds: 125 }, { date: '2026-04-01', effectiveSeconds: 9 }],
      movie: [{ date: '2026-05-20', effectiveSeconds: 1500 }],
    });
    expect(columns.map((c) => [c.date, c.total, c.segments.map((s) => `${s.series}:${s.value}`).join(' ')])).toEqual([
      ['2026-05-18', 125, 'movie:0 work:125 game:0 sleep:0'],
      ['2026-05-19', 0, 'movie:0 work:0 game:0 sleep:0'],
      ['2026-05-20', 5220, 'movie:1500 work:3660 game:0 sleep:60'],
    ]);
    expect(columns[2].title).toBe('5/20 · 共 1小时27分\n一起看电影 25分钟\n一起工作 1小时1分\n一起睡觉 1分钟');
    expect(columns[1].title).toBe('5/19 · 共 0分钟');
  });
});

describe('records chart', () => {
  const NOW = new Date(2026, 4, 20, 12).getTime();
  let chart;
  afterEach(() => chart?.dispose());

  /** `companion_days` answering from `rows` per activity, two days a page. */
  function core(rows, { stale = false } = {}) {
    return vi.fn(async (command, { activityId, cursor }) => {
      expect(command).toBe(COMMANDS.companionDays);
      if (stale && cursor) return { days: [], nextCursor: null, hasMore: false, stale: true };
      const all = rows[activityId] ?? [];
      const start = cursor ? Number(cursor) : 0;
      const more = start + 2 < all.length;
      return { days: all.slice(start, start + 2), nextCursor: more ? String(start + 2) : null, hasMore: more, stale: false };
    });
  }
  function mount(invoke) {
    document.body.innerHTML = '<div id="chart"></div>';
    chart = new RecordsChart({ root: document.getElementById('chart'), invoke });
    return document.getElementById('chart');
  }
  const bars = (root) => [...root.querySelectorAll('.chart-column')].filter((c) => c.querySelector('.chart-bar'))
    .map((c) => [c.dataset.date, [...c.querySelectorAll('.chart-bar')].map((b) => `${b.dataset.series}:${b.dataset.value}`).join(' ')]);

  it('reads every page of each activity over the last 30 days and draws one column per day', async () => {
    const work = ['2026-05-20', '2026-05-19', '2026-05-12', '2026-04-21'].map((date) => ({ date, count: 1, effectiveSeconds: 600 }));
    const invoke = core({ work, game: [{ date: '2026-05-20', count: 2, effectiveSeconds: 120 }] });
    const root = mount(invoke);
    expect(root.hidden).toBe(true);
    chart.present(true);
    await chart.update(7, NOW);
    expect(invoke.mock.calls.filter(([, a]) => a.activityId === 'work').map(([, a]) => a)).toEqual([
      { activityId: 'work', fromDate: '2026-04-21', toDate: '2026-05-20', cursor: null },
      { activityId: 'work', fromDate: '2026-04-21', toDate: '2026-05-20', cursor: '2' },
    ]);
    expect(root.hidden).toBe(false);
    expect(root.querySelectorAll('.chart-column')).toHaveLength(30);
    expect(bars(root)).toEqual([['2026-04-21', 'work:600'], ['2026-05-12', 'work:600'], ['2026-05-19', 'work:600'], ['2026-05-20', 'work:600 game:120']]);
    expect([...root.querySelectorAll('.chart-key')].map((k) => k.textContent)).toEqual(['一起工作', '一起玩游戏']);

    // The same revision on the same day reads nothing again; a new one, or the next day, does.
    const calls = invoke.mock.calls.length;
    await chart.update(7, NOW + 3_600_000);
    expect(invoke.mock.calls.length).toBe(calls);
    await chart.update(7, NOW + 86_400_000);
    expect(invoke.mock.calls.length).toBeGreaterThan(calls);
    expect(root.querySelector('.chart-column:last-of-type').dataset.date).toBe('2026-05-21');
  });

  it('says so without time in the last 30 days, and a stale page leaves the drawing for the next revision', async () => {
    const root = mount(core({ work: [{ date: '2026-03-01', count: 1, effectiveSeconds: 60 }] }));
    chart.present(true);
    await chart.update(1, NOW);
    expect([root.hidden, root.querySelector('.chart-plot').textContent]).toEqual([false, '最近 30 天没有陪伴记录']);

    const work = ['2026-05-20', '2026-05-19', '2026-05-18'].map((date) => ({ date, count: 1, effectiveSeconds: 60 }));
    chart.invoke = core({ work }, { stale: true });
    await chart.update(2, NOW);
    expect(bars(root)).toEqual([]);
    chart.invoke = core({ work });
    await chart.update(2, NOW);
    expect(bars(root)).toHaveLength(3);
  });
});
