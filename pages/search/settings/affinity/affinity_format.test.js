import { describe, expect, it } from 'vitest';
import {
  activityIcon, activityName, allocationText, customRangeError, dayLabel, effectiveText, levelProgress, rangeDates,
} from './affinity_format.js';

const overview = (totalAffinity, currentLevel, levelLower, levelUpper) => ({ totalAffinity, currentLevel, levelLower, levelUpper });

describe('level progress', () => {
  it.each([
    ['at zero', overview(0, 1, 0, 6), { level: '1级', progress: '0 / 6', next: '还需 6 点，升级到 2 级。', fraction: 0 }],
    ['mid-level', overview(27, 3, 20, 40), { level: '3级', progress: '7 / 20', next: '还需 13 点，升级到 4 级。', fraction: 0.35 }],
    ['exactly on a level', overview(6, 2, 6, 20), { level: '2级', progress: '0 / 14', next: '还需 14 点，升级到 3 级。', fraction: 0 }],
    ['at the top', overview(130, 6, 100, null), { level: '6级', progress: '已达最高级', next: '已达当前最高阶段。', fraction: 1 }],
    ['below the lower bound', overview(3, 2, 6, 20), { level: '2级', progress: '-3 / 14', next: '还需 17 点，升级到 3 级。', fraction: 0 }],
  ])('%s', (_, o, want) => {
    expect(levelProgress(o)).toEqual(want);
  });
});

describe('filter dates', () => {
  it.each([
    ['7', new Date(2026, 11, 16, 23, 59), { from: '2026-12-10', to: '2026-12-16' }],
    ['30', new Date(2026, 11, 16, 0, 1), { from: '2026-11-17', to: '2026-12-16' }],
    ['7', new Date(2027, 0, 3, 12), { from: '2026-12-28', to: '2027-01-03' }],
    ['30', new Date(2024, 2, 1, 8), { from: '2024-02-01', to: '2024-03-01' }],
    ['all', new Date(2026, 11, 16), { from: null, to: null }],
  ])('range %s on %s', (range, now, want) => {
    expect(rangeDates(range, now.getTime())).toEqual(want);
  });

  it.each([
    ['', '2026-12-01', false],
    ['2026-12-01', '', false],
    ['2026-12-02', '2026-12-01', false],
    ['2026-12-01', '2026-12-01', true],
    ['2026-11-30', '2026-12-01', true],
  ])('custom %j to %j is valid: %s', (from, to, valid) => {
    expect(customRangeError(from, to)).toBe(valid ? null : '请选择有效的开始和结束日期，开始日期不能晚于结束日期');
  });
});

describe('entry texts', () => {
  it.each([
    ['2026-12-16', '2026-12-16', '今天 · 12月16日'],
    ['2026-01-05', '2026-12-16', '1月5日'],
    ['2025-12-31', '2026-01-01', '12月31日'],
  ])('day %s seen on %s', (date, today, want) => {
    expect(dayLabel(date, today)).toBe(want);
  });

  it.each([[0, '0分0秒'], [59, '0分59秒'], [1500, '25分0秒'], [3725, '62分5秒']])('%i seconds', (s, want) => {
    expect(effectiveText(s)).toBe(want);
  });

  it.each([
    ['movie', '一起看电影', '▣'], ['work', '一起工作', '▱'], ['game', '一起玩游戏', '⌘'], ['sleep', '一起睡觉', '☾'], ['knit', 'knit', '☾'],
  ])('activity %s', (id, name, icon) => {
    expect([activityName(id), activityIcon(id)]).toEqual([name, icon]);
  });

  it('writes a quota day with its awarded, candidate and capped points', () => {
    expect(allocationText({ rewardDay: '2026-12-06', awardedPoints: 3, candidatePoints: 5, cappedPoints: 2 }))
      .toBe('2026-12-06（3/5，受限 2）');
  });
});
