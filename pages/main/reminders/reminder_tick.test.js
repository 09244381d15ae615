import { describe, expect, it } from 'vitest';
import { LATE_FIRE_MS, RETENTION_MS, tickReminders } from './reminder_tick.js';

const T = Date.UTC(2026, 4, 10, 6, 0, 0);
const item = (id, at, status = 'pending') => ({ id, text: `t-${id}`, at, status });
const statuses = (list) => Object.fromEntries(list.map((r) => [r.id, r.status]));

describe('tickReminders', () => {
  it.each([
    ['60 s overdue fires', [item('a', T - 60_000)], false, { a: 'done' }, ['a']],
    ['exactly 90 s overdue still fires', [item('a', T - LATE_FIRE_MS)], false, { a: 'done' }, ['a']],
    ['2 min overdue (a sleep) is missed', [item('a', T - 120_000)], false, { a: 'missed' }, []],
    ['overdue at start-up is missed, even 1 s late', [item('a', T - 1000), item('b', T + 5000)], true, { a: 'missed', b: 'pending' }, []],
    ['due this very ms fires', [item('a', T)], false, { a: 'done' }, ['a']],
    ['a future item waits', [item('a', T + 1)], false, { a: 'pending' }, []],
    ['two due together fire in list order', [item('b', T - 500), item('a', T - 500), item('c', T - 900)], false, { a: 'done', b: 'done', c: 'done' }, ['b', 'a', 'c']],
  ])('%s', (_name, list, startup, expected, fired) => {
    const r = tickReminders(list, T, startup);
    expect(statuses(r.list)).toEqual(expected);
    expect(r.fired.map((f) => f.id)).toEqual(fired);
    expect(r.changed).toBe(fired.length > 0 || Object.values(expected).includes('missed'));
  });

  it('removes done and missed items at the first tick 7 days after their time, never pending ones', () => {
    const list = [
      item('done-old', T - RETENTION_MS, 'done'),
      item('done-young', T - RETENTION_MS + 1000, 'done'),
      item('missed-old', T - RETENTION_MS - 5, 'missed'),
    ];
    const r = tickReminders(list, T, false);
    expect(r.list.map((x) => x.id)).toEqual(['done-young']);
    expect(r.changed).toBe(true);
    // A pending item that old is missed at start-up and then dropped in the same tick.
    expect(tickReminders([item('p', T - RETENTION_MS)], T, true).list).toEqual([]);
  });

  it('leaves the given list alone and reports no change when nothing is due', () => {
    const list = [item('a', T - 10_000), item('b', T + 10_000)];
    const copy = structuredClone(list);
    const r = tickReminders(list, T, false);
    expect(list).toEqual(copy);
    expect(r.list[0].status).toBe('done');
    const idle = tickReminders([item('b', T + 10_000)], T, false);
    expect(idle.changed).toBe(false);
  });

  it('a clock jump forward by hours fires only what fell due in the last 90 s and keeps the rest', () => {
    const list = [item('skipped', T - 2 * 3600_000), item('just', T - 30_000), item('later', T + 3600_000)];
    const before = tickReminders(list, T - 3 * 3600_000, false);
    expect(before.fired).toEqual([]);
    const after = tickReminders(before.list, T, false);
    expect(after.fired.map((f) => f.id)).toEqual(['just']);
    expect(statuses(after.list)).toEqual({ skipped: 'missed', just: 'done', later: 'pending' });
  });

  it('a clock jump backward by hours fires nothing, keeps everything, and fires again when the time comes', () => {
    const firstRun = tickReminders([item('a', T - 1000), item('b', T + 600_000)], T, false);
    const back = tickReminders(firstRun.list, T - 5 * 3600_000, false);
    expect(back.changed).toBe(false);
    expect(statuses(back.list)).toEqual({ a: 'done', b: 'pending' });
    const caughtUp = tickReminders(back.list, T + 600_000, false);
    expect(caughtUp.fired.map((f) => f.id)).toEqual(['b']);
  });
});
