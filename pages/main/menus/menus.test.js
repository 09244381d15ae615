import { describe, expect, it } from 'vitest';
import { durationSeconds, HOURS, MINUTES, wheelIndex } from './duration.js';
import { collapsedPosition, menuCentre, radialPositions } from './radial_layout.js';

const round = (p) => ({ x: Math.round(p.x * 100) / 100, y: Math.round(p.y * 100) / 100 });

describe('radial layout', () => {
  it('fans n buttons from 148° to 32° at 0.21 × the window height; one button sits at 90°', () => {
    const centre = { x: 300, y: 400 };
    expect(radialPositions(5, centre, 600).map((p) => p.angle)).toEqual([148, 119, 90, 61, 32]);
    expect(radialPositions(3, centre, 600).map((p) => p.angle)).toEqual([148, 90, 32]);
    expect(radialPositions(1, centre, 600).map(round)).toEqual([{ x: 300, y: 274 }]);
    const [first, , middle, , last] = radialPositions(5, centre, 600).map(round);
    const r = 126;
    expect(first).toEqual(round({ x: 300 + r * Math.cos((148 * Math.PI) / 180), y: 400 - r * Math.sin((148 * Math.PI) / 180) }));
    expect(middle).toEqual({ x: 300, y: 274 });
    expect(last.x - 300).toBeCloseTo(300 - first.x, 6); // symmetric about the vertical
  });

  it('centres on the pet rectangle, lowered by 0.16 of its height, or on a fixed window point', () => {
    const rect = { left: 250, right: 350, top: 300, bottom: 450, centreX: 300, centreY: 375 };
    expect(menuCentre(rect, 600, 600)).toEqual({ x: 300, y: 399 });
    expect(menuCentre(null, 600, 600)).toEqual({ x: 300, y: 388.8 });
    // Near the top the arc leaves the window: positions are not clamped.
    const high = menuCentre({ ...rect, top: 0, bottom: 60, centreY: 30 }, 600, 600);
    expect(radialPositions(5, high, 600)[2].y).toBeLessThan(0);
  });

  it('rests closed buttons 55 % of the way out', () => {
    expect(round(collapsedPosition({ x: 100, y: 100 }, { x: 200, y: 0 }))).toEqual({ x: 155, y: 45 });
  });
});

describe('duration picker', () => {
  it('offers 0–24 hours and 5–55 minutes', () => {
    expect([HOURS.length, HOURS[0], HOURS[24]]).toEqual([25, 0, 24]);
    expect([MINUTES.length, MINUTES[0], MINUTES[10]]).toEqual([11, 5, 55]);
  });

  it.each([
    [0, 5, 300],
    [24, 55, 89700],
    [2, 5, 7500],
    [0, 0, null], // under five minutes
    [25, 5, null],
    [-1, 5, null],
    [1, 7, null], // not a step of the column
    [1, 60, null],
    [1.5, 5, null],
  ])('%s h %s min → %s s', (hours, minutes, seconds) => {
    expect(durationSeconds(hours, minutes)).toBe(seconds);
  });

  it.each([
    [0, 120, 1], // down for a positive delta
    [5, -3, 4],
    [0, -120, 0], // held at the top
    [10, 120, 10], // held at the bottom
    [3, 0, 2], // no vertical delta counts as up
  ])('wheel from %s with delta %s → %s', (index, delta, next) => {
    expect(wheelIndex(index, 11, delta)).toBe(next);
  });
});
