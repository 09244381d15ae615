import { describe, expect, it } from 'vitest';
import { overriddenSpec } from './url_switches.js';

const spec = { id: 'hat', widthRatio: 0.376, anchor: [-0.001, 0.645, 0.072], yawDeg: 0, pitchDeg: -15, rollDeg: 0 };

describe('placement overrides from the page URL', () => {
  it.each([
    ['', null],
    ['?accY=0.7', { anchor: [-0.001, 0.7, 0.072] }],
    ['?accX=0.1&accZ=-0.2&accPitch=-20', { anchor: [0.1, 0.645, -0.2], pitchDeg: -20 }],
    ['?accW=0', { widthRatio: 0.005 }],
    ['?accYaw=abc&accRoll=', null],
    ['?accRoll=12&accDebug', { rollDeg: 12 }],
  ])('%s', (search, changed) => {
    const got = overriddenSpec(spec, new URLSearchParams(search));
    if (changed === null) expect(got).toBeNull();
    else expect(got).toEqual({ ...spec, ...changed });
    expect(spec.anchor).toEqual([-0.001, 0.645, 0.072]);
  });
});
