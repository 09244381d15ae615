// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS } from '../../../shared/commands.js';
import { lastDays } from '../charts/chart_days.js';
import { PointsChart, pointsByDay } from './points_chart.js';

const entry = (...allocations) => ({
  activityId: 'work',
  settlement: { dayAllocations: allocations.map(([rewardDay, awardedPoints]) => ({ rewardDay, awardedPoints, candidatePoints: awardedPoints, cappedPoints: 0 })) },
});

describe('points per day', () => {
  it('counts points on the days they were credited to, a session over midnight on both, days outside nowhere', () => {
    const columns = pointsByDay(['2026-12-14', '2026-12-15', '2026-12-16'], [
      entry(['2026-12-15', 2], ['2026-12-16', 10]), entry(['2026-12-16', 26]), entry(['2026-11-01', 5]), entry(['2026-12-14', 0]),
    ], 36);
    expect(columns.map((c) => [c.date, c.total])).toEqual([['2026-12-14', 0], ['2026-12-15', 2], ['2026-12-16', 36]]);
    expect(columns[2].title).toBe('12/16 · 获得 36 点（每日上限 36 点）');
    expect(pointsByDay(['2026-12-16'], [], 0)[0].title).toBe('12/16 · 获得 0 点');
  });
});

describe('points chart', () => {
  const NOW = new Date(2026, 11, 16, 20).getTime();
  let chart;
  afterEach(() => chart?.dispose());

  function mount(answer) {
    document.body.innerHTML = '<div id="chart"></div>';
    const invoke = vi.fn(async (command) => {
      expect(command).toBe(COMMANDS.affinityPageData);
      return answer;
    });
    chart = new PointsChart({ root: document.getElementById('chart'), invoke });
    return { root: document.getElementById('chart'), invoke };
  }

  it('draws 30 days against the cap line, the cap inside the axis even on small days', async () => {
    const { root } = mount({ overview: { rule: { dailyCap: 36 } }, entries: [entry(['2026-12-16', 4], ['2026-12-15', 8])] });
    chart.present(true);
    await chart.update(3, NOW);
    expect(root.hidden).toBe(false);
    const columns = [...root.querySelectorAll('.chart-column')];
    expect(columns.map((c) => c.dataset.date)).toEqual(lastDays(NOW, 30));
    const height = (date) => Number(root.querySelector(`[data-date="${date}"] .chart-bar`)?.getAttribute('height') ?? 0);
    expect(Math.abs(height('2026-12-15') - 2 * height('2026-12-16'))).toBeLessThanOrEqual(1);
    const cap = root.querySelector('.chart-cap');
    const axis = [...root.querySelectorAll('.chart-tick')].map((t) => t.textContent);
    expect(axis).toEqual(['0点', '10点', '20点', '30点', '40点']);
    // The bar of 8 points and the cap line sit on the same scale: 8/36 of the cap's height.
    const zero = Number(root.querySelector('.chart-axis').getAttribute('y1'));
    expect(Math.abs((zero - Number(cap.getAttribute('y1'))) * (8 / 36) - height('2026-12-15'))).toBeLessThan(1.5);
    expect([...root.querySelectorAll('.chart-key')].map((k) => k.textContent)).toEqual(['获得点数', '每日上限 36 点']);
  });

  it('says so when no points fell in the last 30 days', async () => {
    const { root } = mount({ overview: { rule: { dailyCap: 36 } }, entries: [entry(['2026-10-01', 12])] });
    chart.present(true);
    await chart.update(3, NOW);
    expect([root.querySelector('.chart-plot').textContent, root.querySelectorAll('.chart-bar').length]).toEqual(['最近30天没有获得亲密度', 0]);
  });
});
