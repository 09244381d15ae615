// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EVENTS } from '../../shared/commands.js';
import { POWER_KEY } from '../../shared/power_record.js';
import { LowPower } from './low_power.js';

function bus() {
  const handlers = new Map();
  const emitted = [];
  return {
    emitted,
    listen: async (event, fn) => { handlers.set(event, fn); return () => handlers.delete(event); },
    emit: async (event, payload) => { emitted.push([event, payload]); },
    deliver: (event, payload) => handlers.get(event)?.({ event, id: 1, payload }),
    listening: () => [...handlers.keys()],
  };
}

describe('low-power room', () => {
  let stage;
  let b;
  let ops;
  const make = () => new LowPower({ stage, listen: b.listen, emit: b.emit, hostOp: async (op) => { ops.push(op); }, storage: localStorage });

  beforeEach(() => {
    localStorage.clear();
    stage = { lowPower: null, unseen: null, setLowPower(on) { this.lowPower = on; }, setUnseen(u) { this.unseen = u; } };
    b = bus();
    ops = [];
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it("starts off, turns on at the settings page's request, stores it, answers, and is on after a restart", async () => {
    const room = make();
    await room.start();
    expect(stage.lowPower).toBe(false);
    expect(ops).toEqual(['window.watch_seen']);
    for (const payload of [{ lowPower: 'on' }, null, { key: 'lowPower', value: true }]) b.deliver(EVENTS.lumoPowerRequest, payload);
    expect([stage.lowPower, localStorage.getItem(POWER_KEY), b.emitted]).toEqual([false, null, []]);

    b.deliver(EVENTS.lumoPowerRequest, { lowPower: true });
    expect(stage.lowPower).toBe(true);
    expect(JSON.parse(localStorage.getItem(POWER_KEY))).toEqual({ schemaVersion: 1, lowPower: true });
    expect(b.emitted).toEqual([[EVENTS.lumoPowerState, { lowPower: true }]]);
    room.dispose();
    expect(b.listening()).toEqual([]);

    stage.lowPower = null;
    make();
    expect(stage.lowPower).toBe(true);
  });

  it('follows whether the window can be seen and re-announces the switch when the settings show', async () => {
    await make().start();
    b.deliver(EVENTS.windowSeen, { seen: false });
    expect(stage.unseen).toBe(true);
    b.deliver(EVENTS.windowSeen, { seen: 'no' });
    expect(stage.unseen).toBe(true);
    b.deliver(EVENTS.windowSeen, { seen: true });
    expect(stage.unseen).toBe(false);
    b.deliver(EVENTS.searchSettingsVisibility, false);
    b.deliver(EVENTS.searchSettingsVisibility, true);
    expect(b.emitted).toEqual([[EVENTS.lumoPowerState, { lowPower: false }]]);
  });

  it.each(['{broken', '{"schemaVersion":2,"lowPower":true}', '{"schemaVersion":1,"lowPower":"yes"}'])(
    'runs off with the unreadable record %s and never writes over it', async (text) => {
      localStorage.setItem(POWER_KEY, text);
      const room = make();
      await room.start();
      expect(stage.lowPower).toBe(false);
      expect(console.error).toHaveBeenCalled();
      b.deliver(EVENTS.lumoPowerRequest, { lowPower: true });
      expect(stage.lowPower).toBe(true);
      expect(localStorage.getItem(POWER_KEY)).toBe(text);
    },
  );
});
