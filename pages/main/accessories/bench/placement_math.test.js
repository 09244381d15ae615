import { PerspectiveCamera, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { dragDelta, worldUnitsPerPixel } from './drag_math.js';
import { normaliseSpin, nudge, sideViewSpin, withField } from './fields.js';
import { keyAction } from './keys.js';

describe('nudging a field', () => {
  it.each([
    [0.1, 0.2, 0.3],
    [0.6449, 0.005, 0.6499],
    [0.00001, 0.005, 0.005],
    [-15, 5, -10],
  ])('%s + %s stores %s (4 decimals)', (value, delta, stored) => {
    expect(nudge(value, delta)).toBe(stored);
  });

  it('clamps widthRatio at 0.005, ignores non-numbers and never shares the anchor', () => {
    const spec = { widthRatio: 0.3, anchor: [0, 0.6, 0.05], yawDeg: 0 };
    expect(withField(spec, 'widthRatio', 0).widthRatio).toBe(0.005);
    expect(withField(spec, 'widthRatio', -1).widthRatio).toBe(0.005);
    for (const bad of [NaN, Infinity, '0.4', undefined]) expect(withField(spec, 'y', bad)).toBeNull();
    const moved = withField(spec, 'z', 0.2);
    expect(moved.anchor).toEqual([0, 0.6, 0.2]);
    expect(spec.anchor).toEqual([0, 0.6, 0.05]);
    expect(withField(spec, 'pitchDeg', -20)).toMatchObject({ pitchDeg: -20, anchor: [0, 0.6, 0.05] });
  });
});

describe('bench keys', () => {
  it.each([
    [{ key: 'ArrowUp' }, { field: 'y', delta: 0.005 }],
    [{ key: 'ArrowUp', altKey: true }, { field: 'y', delta: 0.001 }],
    [{ key: 'ArrowUp', shiftKey: true }, { field: 'y', delta: 0.025 }],
    [{ key: 'ArrowDown' }, { field: 'y', delta: -0.005 }],
    [{ key: 'ArrowLeft' }, { field: 'z', delta: -0.005 }],
    [{ key: 'ArrowRight', shiftKey: true }, { field: 'z', delta: 0.025 }],
    [{ key: 'PageUp' }, { field: 'widthRatio', delta: 0.005 }],
    [{ key: 'PageDown' }, { field: 'widthRatio', delta: -0.005 }],
    [{ key: 'q' }, { field: 'yawDeg', delta: -5 }],
    [{ key: 'E', shiftKey: true }, { field: 'yawDeg', delta: 5 }],
    [{ key: '[' }, { spin: -15 }],
    [{ key: ']' }, { spin: 15 }],
    [{ key: 'x' }, null],
  ])('%o → %o', (event, action) => {
    const got = keyAction(event, 'edit');
    if (action?.delta !== undefined) {
      expect(got.field).toBe(action.field);
      expect(got.delta).toBeCloseTo(action.delta, 12);
    } else {
      expect(got).toEqual(action);
    }
  });

  it('Escape finishes only in edit mode; a nudge from Alt+ArrowUp raises the anchor by exactly 0.001', () => {
    expect(keyAction({ key: 'Escape' }, 'edit')).toEqual({ finish: true });
    expect(keyAction({ key: 'Escape' }, 'debug')).toBeNull();
    expect(nudge(0.645, keyAction({ key: 'ArrowUp', altKey: true }, 'edit').delta)).toBe(0.646);
    expect(nudge(0.645, keyAction({ key: 'ArrowUp', shiftKey: true }, 'edit').delta)).toBe(0.67);
  });
});

describe('spin', () => {
  it.each([[85, 0], [30, 90], [90, 0], [98, 0], [99, 90], [82, 0], [81, 90], [450, 0], [-270, 0], [270, 90]])(
    'side view at %s° turns to %s°', (from, to) => { expect(sideViewSpin(from)).toBe(to); },
  );

  it.each([[-15, 345], [360, 0], [375, 15], [-720, 0], [359.5, 359.5], [-1e-13, 0]])('%s° normalises to %s°', (deg, norm) => {
    expect(normaliseSpin(deg)).toBeCloseTo(norm, 9);
    expect(normaliseSpin(deg)).toBeGreaterThanOrEqual(0);
    expect(normaliseSpin(deg)).toBeLessThan(360);
  });
});

describe('dragging in the camera plane', () => {
  it('covers 2·tan(fov/2)·depth / height world units per pixel', () => {
    expect(worldUnitsPerPixel(90, 2, 400)).toBeCloseTo(0.01, 12);
    expect(worldUnitsPerPixel(45, 3, 600)).toBeCloseTo((2 * Math.tan(Math.PI / 8) * 3) / 600, 12);
  });

  it('moves along the camera\'s right and up axes at the depth of the dragged point', () => {
    const camera = new PerspectiveCamera(90, 1, 0.1, 100);
    const point = new Vector3(0.3, 0.2, -2);
    const d = dragDelta(camera, point, 10, 10, 400);
    expect(d.x).toBeCloseTo(0.1, 9);
    expect(d.y).toBeCloseTo(-0.1, 9); // screen y grows downwards
    expect(d.z).toBeCloseTo(0, 9);

    // From the side (looking along −X) a rightward drag moves along −Z, at depth 4.
    camera.position.set(5, 0, 0);
    camera.lookAt(0, 0, 0);
    const side = dragDelta(camera, new Vector3(1, 0, 0), 10, 0, 400);
    expect(side.x).toBeCloseTo(0, 9);
    expect(side.z).toBeCloseTo(-0.2, 9);
  });
});
