import { afterEach, describe, expect, it, vi } from 'vitest';
import { CursorProbe } from './cursor_probe.js';

// A probe over a 600 × 600 window at (1000, 100), scale 2, with the pet where the
// test says; the host records every pass-through switch.
function rig({ clickThrough = false, failSwitch = 0, overTimer = () => false } = {}) {
  const calls = [];
  let cursor = { x: 0, y: 0 };
  let failures = failSwitch;
  const ops = {
    available: true,
    cursorPosition: async () => cursor,
    setIgnoreCursorEvents: async (on) => {
      if (failures > 0) { failures -= 1; throw new Error('X error'); }
      calls.push(on);
    },
  };
  const lock = { held: false, onChange: () => () => {} };
  const gazes = [];
  const state = { clickThrough, petAt: null };
  const probe = new CursorProbe({
    ops,
    facts: { x: 1000, y: 100, scale: 2, width: 600, height: 600 },
    hitTest: (x, y) => state.petAt !== null && Math.abs(x - state.petAt.x) < 20 && Math.abs(y - state.petAt.y) < 20,
    lock,
    clickThrough: () => state.clickThrough,
    pressing: () => false,
    gaze: (x, y) => gazes.push([x, y]),
    sessionTimer: { hitTest: overTimer },
  });
  return {
    probe, calls, lock, gazes, state,
    /** Puts the cursor at window CSS point (x, y) and runs one probe. */
    at: async (x, y) => { cursor = { x: 1000 + x * 2, y: 100 + y * 2 }; await probe.probe(); },
  };
}

afterEach(() => vi.restoreAllMocks());

describe('CursorProbe', () => {
  it('takes input over the pet, keeps it one probe after leaving, and switches only on change', async () => {
    const r = rig();
    r.state.petAt = { x: 300, y: 360 };
    await r.at(300, 360); // on the pet
    await r.at(305, 365);
    await r.at(100, 100); // off: one more probe interactive
    expect(r.calls).toEqual([false]);
    await r.at(100, 100);
    await r.at(90, 90);
    expect(r.calls).toEqual([false, true]);
    expect(r.gazes[0]).toEqual([300, 360]); // physical → window CSS pixels
    expect(r.probe.interval).toBe(16);
    await r.at(2000, 2000);
    expect(r.probe.interval).toBe(200);
  });

  it('with click-through on, the pet passes clicks through; the lock and the session timer still take input', async () => {
    let timer = false;
    const r = rig({ clickThrough: true, overTimer: () => timer });
    r.state.petAt = { x: 300, y: 360 };
    await r.at(300, 360);
    await r.at(300, 360);
    expect(r.calls).toEqual([]);
    timer = true;
    await r.at(300, 520);
    timer = false;
    await r.at(300, 360);
    r.lock.held = true;
    await r.at(10, 10);
    expect(r.calls).toEqual([false, true, false]);
  });

  it('logs a failed switch and tries again on the next probe', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = rig({ failSwitch: 1 });
    r.state.petAt = { x: 300, y: 360 };
    await r.at(300, 360);
    expect(r.calls).toEqual([]);
    expect(logged.mock.calls[0][0]).toBe('[Lumo] 光标探测失败：');
    await r.at(300, 360);
    expect(r.calls).toEqual([false]);
  });

  it('runs from the frame at its interval, one probe at a time, never during a press', async () => {
    let now = 0;
    let release;
    const started = [];
    const probe = new CursorProbe({
      ops: { available: true, cursorPosition: () => { started.push(now); return new Promise((res) => { release = res; }); }, setIgnoreCursorEvents: async () => {} },
      facts: { x: 0, y: 0, scale: 1, width: 600, height: 600 },
      hitTest: () => false, lock: { held: false }, clickThrough: () => false,
      pressing: () => now >= 1000, gaze: () => {}, now: () => now,
    });
    probe.step();
    now = 500;
    probe.step(); // the first is still in flight
    release({ x: 5000, y: 5000 });
    await vi.waitFor(() => expect(probe.inFlight).toBe(false));
    now = 150;
    probe.step(); // under 200 ms since the last (far away)
    now = 900;
    probe.step();
    release({ x: 5000, y: 5000 });
    await vi.waitFor(() => expect(probe.inFlight).toBe(false));
    now = 2000;
    probe.step(); // pressing
    expect(started).toEqual([0, 900]);
  });
});
