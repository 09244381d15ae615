import { describe, expect, it } from 'vitest';
import { historyOrder, scrollThumb } from './history_order.js';

describe('history order', () => {
  it('lists pending items soonest first, then done and missed items newest first', () => {
    const list = [
      { id: 'p2', at: 50, status: 'pending' },
      { id: 'd1', at: 10, status: 'done' },
      { id: 'm1', at: 30, status: 'missed' },
      { id: 'p1', at: 40, status: 'pending' },
      { id: 'd2', at: 20, status: 'done' },
    ];
    expect(historyOrder(list).map((r) => r.id)).toEqual(['p1', 'p2', 'm1', 'd2', 'd1']);
  });
});

describe('drawn scroll thumb', () => {
  it.each([
    ['content that fits', { content: 168, visible: 168, track: 168, scrollTop: 0 }, null],
    ['one pixel over still fits', { content: 169, visible: 168, track: 168, scrollTop: 0 }, null],
    ['at the top', { content: 336, visible: 168, track: 168, scrollTop: 0 }, { height: 84, offset: 0 }],
    ['at the bottom', { content: 336, visible: 168, track: 168, scrollTop: 168 }, { height: 84, offset: 84 }],
    ['half way, rounded', { content: 500, visible: 168, track: 160, scrollTop: 100 }, { height: 54, offset: 32 }],
    ['a long list keeps a 24 px thumb', { content: 44 * 10_000, visible: 168, track: 168, scrollTop: 44 * 5000 }, { height: 24, offset: 72 }],
  ])('%s', (_name, m, expected) => {
    expect(scrollThumb(m)).toEqual(expected);
  });
});
