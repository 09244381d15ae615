import { describe, expect, it } from 'vitest';
import { FramePace } from './frame_pace.js';

/** Frames run in one second of a display at `hz` with the pace set to `lowPower`. */
function runsPerSecond(hz, lowPower, jitterMs = 0) {
  const pace = new FramePace();
  pace.lowPower = lowPower;
  let runs = 0;
  for (let i = 0; i < hz * 3; i += 1) {
    const now = (i * 1000) / hz + (i % 2 ? jitterMs : -jitterMs);
    if (pace.due(now) && i >= hz) runs += 1; // count the second and third seconds
  }
  return runs / 2;
}

describe('frame pace', () => {
  it.each([
    [60, false, 0, 60],
    [60, true, 0, 30],
    [60, true, 1.5, 30],
    [120, true, 0, 30],
    [144, true, 0.5, 29],
    [75, true, 0, 30],
    [50, true, 0, 30],
  ])('a %s Hz display, low power %s, jitter %s ms: %s frames a second', (hz, lowPower, jitter, expected) => {
    expect(runsPerSecond(hz, lowPower, jitter)).toBeCloseTo(expected, -0.5);
  });

  it('runs the first frame after a restart or a long stall at once', () => {
    const pace = new FramePace();
    pace.lowPower = true;
    expect(pace.due(0)).toBe(true);
    expect(pace.due(16)).toBe(false);
    pace.restart();
    expect(pace.due(20)).toBe(true);
    expect(pace.due(500)).toBe(true);
  });

  it('pauses only in the low-power pace while unseen', () => {
    const pace = new FramePace();
    pace.unseen = true;
    expect(pace.paused).toBe(false);
    pace.lowPower = true;
    expect(pace.paused).toBe(true);
  });
});
