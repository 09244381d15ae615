import { describe, expect, it } from 'vitest';
import { panelHeight } from './height.js';

describe('panelHeight', () => {
  it.each([
    [{ results: 0, favorites: 0, query: '' }, 86],
    [{ results: 0, favorites: 0, query: 'zz' }, 162],
    [{ results: 5, favorites: 16, query: 'a' }, 399],
    [{ results: 4, favorites: 0, query: 'a' }, 86 + 36 + 58],
    [{ results: 12, favorites: 0, query: 'a' }, 86 + 36 + 58 * 3 + 20],
    [{ results: 0, favorites: 1, query: '' }, 25 + 58 + 86],
    [{ results: 0, favorites: 60, query: '' }, 219 + 86], // three rows at most
    [{ results: 3, favorites: 0, query: '' }, 86 + 94], // recent view
  ])('%j → %i', (view, expected) => expect(panelHeight(view)).toBe(expected));
});
