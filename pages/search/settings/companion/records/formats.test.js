import { afterAll, describe, expect, it } from 'vitest';
import { customRangeError, queryFilters } from './filters.js';
import {
  activityName, clockDuration, dayKey, dayLabel, durationWords, longReason, reasonBadge,
} from './formats.js';
import { overviewTexts } from './overview.js';

// Day keys and labels are local dates: run them where the clocks change (set before
// the tables below are built).
const zone = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => { process.env.TZ = zone; });

const at = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();

describe('durations', () => {
  it.each([
    [0, false, '0分钟'], [-5, true, '0分钟'], [59, false, '0分钟'], [125, true, '2分5秒'], [125, false, '2分钟'],
    [120, true, '2分钟'], [3660, false, '1小时1分'], [3600, false, '1小时'], [3600, true, '1小时'],
    [3661, true, '1小时1分1秒'], [3605, true, '1小时0分5秒'], [90000, false, '25小时'],
  ])('%i s (seconds %s) reads %s', (s, withSeconds, words) => {
    expect(durationWords(s, withSeconds)).toBe(words);
  });

  it.each([[0, '00:00:00'], [61, '00:01:01'], [1500, '00:25:00'], [89700, '24:55:00'], [360000, '100:00:00']])(
    'clock of %i s is %s', (s, text) => expect(clockDuration(s)).toBe(text));
});

describe('day labels', () => {
  it.each([
    ['2027-01-01', at(2027, 1, 1, 0, 5), '今天 · 1月1日'],
    ['2026-12-31', at(2027, 1, 1, 0, 5), '昨天 · 2026年12月31日'],
    ['2026-12-30', at(2027, 1, 1), '周三 · 2026年12月30日'],
    ['2027-01-01', at(2027, 1, 2), '昨天 · 1月1日'],
    ['2026-12-16', at(2026, 12, 16, 23, 59), '今天 · 12月16日'],
    // Spring forward (8 March 2026 has 23 hours) and fall back (1 November 2026 has 25).
    ['2026-03-08', at(2026, 3, 9, 0, 30), '昨天 · 3月8日'],
    ['2026-03-07', at(2026, 3, 9, 0, 30), '周六 · 3月7日'],
    ['2026-11-01', at(2026, 11, 2, 23, 30), '昨天 · 11月1日'],
    ['2026-11-01', at(2026, 11, 1, 23, 30), '今天 · 11月1日'],
  ])('%s seen at %i is %s', (key, now, label) => {
    expect(dayLabel(key, now)).toBe(label);
  });

  it('keys an instant by its local date, not its UTC date', () => {
    expect(dayKey(at(2026, 11, 1, 23, 30))).toBe('2026-11-01'); // already 2 November in UTC
    expect(dayKey(at(2026, 3, 8, 0, 0))).toBe('2026-03-08');
  });
});

describe('filters', () => {
  it.each([
    [{ range: '7' }, at(2026, 3, 10, 0, 10), { fromDate: '2026-03-04', toDate: '2026-03-10' }],
    [{ range: '7' }, at(2027, 1, 3), { fromDate: '2026-12-28', toDate: '2027-01-03' }],
    [{ range: '30' }, at(2026, 3, 30, 23, 50), { fromDate: '2026-03-01', toDate: '2026-03-30' }],
    [{ range: '30', activity: 'game' }, at(2026, 11, 15), { activityId: 'game', fromDate: '2026-10-17', toDate: '2026-11-15' }],
    [{ range: 'all', activity: 'work' }, at(2026, 1, 1), { activityId: 'work' }],
    [{ range: 'custom', end: '2026-05-01' }, at(2026, 6, 1), { toDate: '2026-05-01' }],
    [{ range: 'custom', start: '2026-04-01', end: '2026-05-01' }, at(2026, 6, 1), { fromDate: '2026-04-01', toDate: '2026-05-01' }],
  ])('%o at %i asks %o', (filters, now, args) => {
    expect(queryFilters({ activity: '', start: '', end: '', ...filters }, now)).toEqual(args);
  });

  it.each([
    ['', '', '请选择至少一个日期'],
    ['2026-05-02', '2026-05-01', '开始日期不能晚于结束日期'],
    ['2026-05-01', '2026-05-01', null],
    ['', '2026-05-01', null],
    ['2026-05-01', '', null],
  ])('custom range %j – %j: %s', (start, end, error) => {
    expect(customRangeError(start, end)).toBe(error);
  });
});

describe('activities and end reasons', () => {
  it.each([
    ['completed', '自然完成', '已完成', 'green'],
    ['stopped', '主动停止', '提前结束', 'amber'],
    ['replaced', '切换陪伴', '已切换', 'amber'],
    ['interrupted', '意外中断', '已中断', 'red'],
    ['recovery_rejected', '恢复时放弃', '提前结束', 'amber'],
    ['vanished', 'vanished', '已结束', 'amber'],
  ])('%s: %s, badge %s in %s', (reason, long, short, tone) => {
    expect(longReason(reason)).toBe(long);
    expect(reasonBadge(reason)).toEqual({ text: short, tone });
  });

  it.each([['movie', '一起看电影'], ['work', '一起工作'], ['game', '一起玩游戏'], ['sleep', '一起睡觉'], ['idle', '陪伴']])(
    '%s is %s', (id, name) => expect(activityName(id)).toBe(name));
});

describe('live overview', () => {
  const base = { todaySeconds: 100, totalSeconds: 7200, finishedCount: 3, observedAt: 0 };
  const current = (more) => ({ activityId: 'work', targetSeconds: 1500, effectiveSeconds: 60, activeMs: 60_000, checkpointAt: 1_000_000, paused: false, ...more });

  it('adds what the running session counted since the answer to today and the total, not to the count', () => {
    const texts = overviewTexts({ ...base, current: current() }, 1_000_000 + 65_500);
    expect(texts).toMatchObject({ today: '2分45秒', total: '2小时1分', count: '3次' });
    expect(texts.current).toMatchObject({ title: '进行中 · 一起工作', clock: '00:02:05 / 00:25:00', state: '陪伴中 · 不计入已结束次数' });
  });

  it('stops at the target, stands still while paused, and shows dashes before the first answer', () => {
    expect(overviewTexts({ ...base, current: current() }, 1_000_000 + 9_999_000).current.clock).toBe('00:25:00 / 00:25:00');
    const paused = overviewTexts({ ...base, current: current({ paused: true }) }, 1_000_000 + 65_500);
    expect(paused).toMatchObject({ today: '1分40秒', current: { clock: '00:01:00 / 00:25:00', state: '已暂停 · 不计入已结束次数' } });
    expect(overviewTexts(null, 0)).toMatchObject({ today: '—', total: '—', count: '—', current: null });
  });
});
