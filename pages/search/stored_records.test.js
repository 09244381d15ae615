import { describe, expect, it, vi } from 'vitest';
import { Favourites, FAVORITES_KEY } from './favourites.js';
import { LaunchRecords, RECENT_KEY, USE_COUNTS_KEY } from './launch_records.js';

function memoryStorage(items = {}) {
  const map = new Map(Object.entries(items));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    map,
  };
}

describe('launch records', () => {
  it('moves a launch to the front, keeps 12 and counts uses', () => {
    const recent = Array.from({ length: 12 }, (_, i) => `/p${i}`);
    const storage = memoryStorage({ [RECENT_KEY]: JSON.stringify(recent), [USE_COUNTS_KEY]: '{"/p5":2}' });
    const records = new LaunchRecords(storage);
    records.record('/p5');
    records.record('/new');
    expect(records.recent).toEqual(['/new', '/p5', ...recent.filter((p) => p !== '/p5').slice(0, 10)]);
    expect(JSON.parse(storage.getItem(RECENT_KEY))).toEqual(records.recent);
    expect(JSON.parse(storage.getItem(USE_COUNTS_KEY))).toEqual({ '/p5': 3, '/new': 1 });
  });

  it.each([
    ['not JSON', '{oops'],
    ['an object', '{"a":1}'],
  ])('reads a recent list that is %s as empty and does not write over it', (_, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const storage = memoryStorage({ [RECENT_KEY]: text, [USE_COUNTS_KEY]: '[1,2]' });
    const records = new LaunchRecords(storage);
    expect([records.recent, records.useCounts]).toEqual([[], {}]);
    records.record('/x');
    expect(storage.getItem(RECENT_KEY)).toBe(text);
    expect(storage.getItem(USE_COUNTS_KEY)).toBe('[1,2]');
    vi.restoreAllMocks();
  });
});

describe('favourites', () => {
  it('reads only well-formed entries and keeps the order added', () => {
    const storage = memoryStorage({ [FAVORITES_KEY]: JSON.stringify([{ name: 'A', path: '/a', extra: 1 }, { name: 'B' }, null, 'x']) });
    const favs = new Favourites(storage);
    expect(favs.list).toEqual([{ name: 'A', path: '/a' }]);
    favs.add({ name: 'C', path: '/c' });
    favs.add({ name: 'C again', path: '/c' });
    favs.remove('/a');
    expect(JSON.parse(storage.getItem(FAVORITES_KEY))).toEqual([{ name: 'C', path: '/c' }]);
  });

  it('refuses to save over a stored value it could not read', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const storage = memoryStorage({ [FAVORITES_KEY]: '"not a list"' });
    const favs = new Favourites(storage);
    expect(favs.list).toEqual([]);
    expect(() => favs.add({ name: 'A', path: '/a' })).toThrow();
    expect(storage.getItem(FAVORITES_KEY)).toBe('"not a list"');
    expect(favs.list).toEqual([]);
    vi.restoreAllMocks();
  });

  it('fails a save that does not read back, keeping the old list', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const storage = memoryStorage();
    storage.setItem = () => {}; // silently dropped
    const favs = new Favourites(storage);
    expect(() => favs.add({ name: 'A', path: '/a' })).toThrow();
    expect(favs.list).toEqual([]);
    vi.restoreAllMocks();
  });
});
