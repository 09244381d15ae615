import { describe, expect, it } from 'vitest';
import {
  builtInView, cameraLayout, isValidView, loadView, saveView, viewActivity, viewKey, VIEW_DAMAGED,
} from './camera_view.js';

class MemoryStorage {
  constructor(entries = {}) { this.map = new Map(Object.entries(entries)); }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.map.set(k, String(v)); }
}

const DEFAULT = builtInView('lumo01', 'idle');

describe('camera layout', () => {
  it('frames the pet at 0.2166 of the window height, centred at 0.6125 from the top', () => {
    const { target, position, aspect, baseDistance } = cameraLayout(600, 600, DEFAULT);
    const p = (600 * 0.2166) / 1.175;
    expect(baseDistance).toBeCloseTo(600 / p / (2 * Math.tan(Math.PI / 8)), 10);
    expect(target.x).toBeCloseTo(0, 12);
    expect(target.y).toBeCloseTo((600 * 0.6125 - 300) / p, 10);
    expect(aspect).toBe(1);
    // With the default pitch the horizontal distance is d and the lift 0.0952 × d.
    expect(position.z - target.z).toBeCloseTo(baseDistance, 9);
    expect(position.y - target.y).toBeCloseTo(0.0952 * baseDistance, 9);
    expect(position.x).toBeCloseTo(0, 9);
  });

  it('projects the drawn pet to 0.2166 of the height regardless of window size', () => {
    for (const h of [300, 600, 1080]) {
      const { baseDistance } = cameraLayout(h, h, DEFAULT);
      const visible = 2 * baseDistance * Math.tan(Math.PI / 8);
      expect(1.175 / visible).toBeCloseTo(0.2166, 10);
    }
  });

  it('turns around the look-at point with yaw and scales the distance', () => {
    const view = { ...DEFAULT, yaw: -45, distance: 2, x: 0.5 };
    const base = cameraLayout(600, 600, DEFAULT);
    const { target, position } = cameraLayout(600, 600, view);
    expect(target.x).toBeCloseTo(0.5, 12);
    const dx = position.x - target.x;
    const dz = position.z - target.z;
    expect(dx).toBeCloseTo(-dz, 9);
    expect(Math.hypot(dx, dz)).toBeCloseTo(2 * base.baseDistance, 9);
  });
});

describe('views', () => {
  it('has the default pitch atan(0.0952) and the lumo02 work preset at yaw -45', () => {
    expect(DEFAULT).toEqual({ yaw: 0, pitch: 5.438168946609333, distance: 1, x: 0, y: 0, z: 0 });
    expect(builtInView('lumo02', 'work').yaw).toBe(-45);
    expect(builtInView('lumo01', 'work').yaw).toBe(0);
    expect(builtInView('lumo02', 'idle').yaw).toBe(0);
  });

  it.each([
    [DEFAULT, true],
    [{ ...DEFAULT, yaw: 180, pitch: -60, distance: 3, z: -3 }, true],
    [{ ...DEFAULT, yaw: 181 }, false],
    [{ ...DEFAULT, pitch: 76 }, false],
    [{ ...DEFAULT, distance: 0.49 }, false],
    [{ ...DEFAULT, x: Number.NaN }, false],
    [{ ...DEFAULT, y: '1' }, false],
    [{ yaw: 0, pitch: 0, distance: 1, x: 0, y: 0 }, false],
    [null, false],
  ])('%j valid: %s', (view, ok) => {
    expect(isValidView(view)).toBe(ok);
  });

  it.each([
    [{ paused: false, activityId: 'work' }, 'work'],
    [{ paused: true, activityId: 'work' }, 'idle'],
    [{ paused: false, activityId: 'sleep' }, 'sleep'],
    [{ paused: false, activityId: 'reading' }, 'idle'],
    [null, 'idle'],
  ])('session %j views as %s', (session, activity) => {
    expect(viewActivity(session)).toBe(activity);
  });
});

describe('stored views', () => {
  const key = viewKey('lumo02', 'work');
  const stored = (value) => new MemoryStorage({ [key]: value });
  const good = { ...DEFAULT, yaw: 30 };

  it('uses a valid stored record', () => {
    const result = loadView(stored(JSON.stringify({ schemaVersion: 1, view: good })), 'lumo02', 'work');
    expect(result).toEqual({ view: good, stored: true, error: null });
  });

  it('uses the built-in view without a record', () => {
    expect(loadView(new MemoryStorage(), 'lumo02', 'work')).toEqual({ view: builtInView('lumo02', 'work'), stored: false, error: null });
  });

  it.each([
    ['unparsable text', '{oops'],
    ['schemaVersion 2', JSON.stringify({ schemaVersion: 2, view: good })],
    ['an out-of-range view', JSON.stringify({ schemaVersion: 1, view: { ...good, pitch: 80 } })],
    ['no view', JSON.stringify({ schemaVersion: 1 })],
  ])('falls back to the built-in view on %s and keeps the record', (_, text) => {
    const storage = stored(text);
    const result = loadView(storage, 'lumo02', 'work');
    expect(result).toEqual({ view: builtInView('lumo02', 'work'), stored: false, error: VIEW_DAMAGED });
    expect(storage.getItem(key)).toBe(text);
  });

  it('saves a valid view and reads it back', () => {
    const storage = new MemoryStorage();
    saveView(storage, 'lumo02', 'work', good);
    expect(JSON.parse(storage.getItem(key))).toEqual({ schemaVersion: 1, view: good });
  });

  it('refuses an invalid view and a write that does not read back', () => {
    const storage = new MemoryStorage();
    expect(() => saveView(storage, 'lumo02', 'work', { ...good, yaw: 200 })).toThrow('视角参数超出范围');
    expect(storage.getItem(key)).toBeNull();
    const lossy = new MemoryStorage();
    lossy.setItem = () => {};
    expect(() => saveView(lossy, 'lumo02', 'work', good)).toThrow('视角保存校验失败');
  });
});
