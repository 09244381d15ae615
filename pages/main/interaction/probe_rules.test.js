import { describe, expect, it } from 'vitest';
import { dragStep, probeDecision, probeInterval } from './probe_rules.js';

describe('probeInterval', () => {
  it.each([
    // x, y (window CSS pixels of a 600 × 600 window), interval
    [300, 300, 16], [0, 0, 16], [600, 600, 16],
    [-80, 300, 16], [680, 300, 16], [300, -80, 16], [300, 680, 16], [-80, -80, 16],
    [-81, 300, 200], [681, 300, 200], [300, -81, 200], [300, 681, 200], [-2000, 5000, 200],
  ])('(%d, %d) → %d ms', (x, y, ms) => {
    expect(probeInterval(x, y, 600, 600)).toBe(ms);
  });
});

describe('probeDecision', () => {
  it('keeps the window interactive for one probe after the cursor leaves the pet, then lets it go', () => {
    const hits = [false, true, true, false, false, false, true, false];
    let misses = 0;
    const wanted = hits.map((hit) => {
      const d = probeDecision({ hit, misses, locked: false, overTimer: false, clickThrough: false });
      misses = d.misses;
      return d.wanted;
    });
    // The first probe counts as near (no miss yet): the window starts passing through
    // anyway and settles one probe later.
    expect(wanted).toEqual([true, true, true, true, false, false, true, true]);
  });

  it.each([
    // hit, misses before, locked, over the session timer, click-through → wanted
    [true, 0, false, false, false, true],
    [false, 5, false, false, false, false],
    [true, 0, false, false, true, false], // click-through: the pet passes clicks through too
    [false, 0, false, false, true, false],
    [false, 5, true, false, true, true], // the lock always wins
    [false, 5, false, true, true, true], // and so does the session timer
    [true, 0, true, false, false, true],
  ])('hit %s after %d misses, locked %s, timer %s, click-through %s → %s', (hit, misses, locked, overTimer, clickThrough, wanted) => {
    expect(probeDecision({ hit, misses, locked, overTimer, clickThrough }).wanted).toBe(wanted);
  });
});

describe('dragStep', () => {
  const start = { x: 100, y: 200 };
  const startCursor = { x: 500, y: 500 };
  it.each([
    // cursor, moved before → moved, position
    [{ x: 502, y: 500 }, false, false, null], // 2 px: still a click
    [{ x: 503, y: 500 }, false, false, null], // 3 px is not more than 3
    [{ x: 502, y: 502 }, false, false, null], // 2.83 px
    [{ x: 503, y: 502 }, false, true, { x: 103, y: 202 }], // 3.6 px
    [{ x: 504, y: 500 }, false, true, { x: 104, y: 200 }],
    [{ x: 540, y: 500 }, false, true, { x: 140, y: 200 }],
    [{ x: 501, y: 500 }, true, true, { x: 101, y: 200 }], // once moved, small offsets move too
    [{ x: 499.6, y: 480.4 }, true, true, { x: 100, y: 180 }], // rounded to whole pixels
    [{ x: -300, y: 0 }, false, true, { x: -700, y: -300 }],
  ])('cursor %o, moved %s → moved %s at %o', (cursor, moved, nowMoved, position) => {
    expect(dragStep({ start, startCursor, cursor, moved })).toEqual({ moved: nowMoved, position });
  });
});
