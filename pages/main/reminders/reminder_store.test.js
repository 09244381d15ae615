import { describe, expect, it } from 'vitest';
import { LOG_UNREADABLE, LOG_WRITE_FAILED, REMINDERS_KEY, newReminderId, readReminders, writeReminders } from './reminder_store.js';
import { tickReminders } from './reminder_tick.js';

function memoryStorage(initial) {
  const map = new Map(initial === undefined ? [] : [[REMINDERS_KEY, initial]]);
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    map,
  };
}

const ok = { id: 'r1', text: '喝水', at: 1_800_000_000_000, status: 'pending' };

describe('reading the stored list', () => {
  it.each([
    ['missing key', undefined, [], false],
    ['unreadable JSON', '{not json', [], true],
    ['JSON that is not an array', '{"id":"r1"}', [], true],
    ['a good list', JSON.stringify([ok]), [ok], false],
  ])('%s', (_name, stored, expected, logged) => {
    const logs = [];
    expect(readReminders(memoryStorage(stored), (m) => logs.push(m))).toEqual(expected);
    expect(logs).toEqual(logged ? [LOG_UNREADABLE] : []);
  });

  it('keeps only the valid items of a damaged list: types, statuses, blanks, duplicate ids, long text', () => {
    const long = '长'.repeat(45);
    const stored = JSON.stringify([
      ok,
      null, 7, 'r', [ok],
      { ...ok, id: 5 }, { ...ok, text: null }, { ...ok, at: '1800000000000' }, { ...ok, status: 'later' },
      { ...ok, id: 'r-blank', text: '   ' },
      { ...ok, text: 'second copy of r1' },
      { ...ok, id: 'r-long', text: long, status: 'missed' },
    ]);
    // JSON may hold a number no double can: it reads as Infinity.
    const withHuge = stored.replace(/]$/, ',{"id":"r-inf","text":"x","at":1e400,"status":"done"}]');
    const list = readReminders(memoryStorage(withHuge), () => {});
    expect(list.map((r) => r.id)).toEqual(['r1', 'r-long']);
    expect(list[0].text).toBe('喝水');
    expect(Array.from(list[1].text)).toHaveLength(40);
  });

  it('loads 10,000 items and a tick over them fires only the due ones', () => {
    const now = 1_800_000_000_000;
    const items = Array.from({ length: 10_000 }, (_, i) => ({ id: `r${i}`, text: `第${i}条`, at: now + (i - 5) * 20_000, status: 'pending' }));
    const list = readReminders(memoryStorage(JSON.stringify(items)), () => {});
    expect(list).toHaveLength(10_000);
    const r = tickReminders(list, now, false);
    expect(r.fired.map((f) => f.id)).toEqual(['r1', 'r2', 'r3', 'r4', 'r5']);
    expect(r.list.filter((x) => x.status === 'missed').map((x) => x.id)).toEqual(['r0']);
  });
});

describe('writing the list', () => {
  it('stores the whole list as JSON and reports a failing storage only in the log', () => {
    const storage = memoryStorage();
    expect(writeReminders(storage, [ok], () => {})).toBe(true);
    expect(JSON.parse(storage.map.get(REMINDERS_KEY))).toEqual([ok]);

    const logs = [];
    const full = { getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } };
    expect(writeReminders(full, [ok], (m) => logs.push(m))).toBe(false);
    const lossy = { getItem: () => '[]', setItem: () => {} };
    expect(writeReminders(lossy, [ok], (m) => logs.push(m))).toBe(false);
    expect(logs).toEqual([LOG_WRITE_FAILED, LOG_WRITE_FAILED]);
  });
});

describe('newReminderId', () => {
  it('is "r", the time in base 36 and four random base-36 characters', () => {
    const now = 1_781_234_567_890;
    const seq = [0, 0.5, 0.99, 0.1];
    const id = newReminderId(now, () => seq.shift());
    expect(id).toBe(`r${now.toString(36)}0iz3`);
    expect(newReminderId(now)).toMatch(new RegExp(`^r${now.toString(36)}[0-9a-z]{4}$`));
  });
});
