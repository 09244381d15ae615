import { describe, expect, it } from 'vitest';
import { getProfile } from '../../shared/characters.js';
import { ExpressionState } from './expression_state.js';

const stateFor = (id, random = () => 0) => new ExpressionState(getProfile(id).expressions, random);

function step(state, seconds, dt = 0.01) {
  const shown = [];
  for (let t = 0; t < seconds - 1e-9; t += dt) {
    state.update(dt);
    shown.push([...state.channelCells]);
  }
  return shown;
}

describe('blink', () => {
  it.each([
    ['lumo01', 1],
    ['lumo02', 5],
  ])('%s blinks with cell %i for 0.1 s after a 3 s wait', (id, cell) => {
    const state = stateFor(id); // waits drawn as 3 s
    const shown = step(state, 3.2);
    const blinking = shown.map((cells, i) => [i, cells]).filter(([, c]) => c[0] === cell && c[1] === cell);
    // 0.1 s at 10 ms steps: ten frames, eleven when the float countdown leaves a residue
    expect(blinking.length).toBeGreaterThanOrEqual(10);
    expect(blinking.length).toBeLessThanOrEqual(11);
    expect(Math.abs((blinking[0][0] + 1) * 0.01 - 3)).toBeLessThanOrEqual(0.0100001);
    expect(blinking.every(([, c]) => c[2] === 0)).toBe(true);
  });

  it('draws waits uniformly from [3, 6)', () => {
    const state = stateFor('lumo01', () => 0.999);
    expect(state.wait).toBeCloseTo(5.997, 9);
    state.setAutoBlink(false);
    state.random = () => 0.5;
    state.setAutoBlink(true);
    expect(state.wait).toBe(4.5);
  });

  it.each([
    ['auto-blink off', (s) => s.setAutoBlink(false)],
    ['a non-zero eye cell', (s) => s.setState(5, 5, 5)],
  ])('never blinks with %s', (_, setup) => {
    const state = stateFor('lumo02');
    setup(state);
    const shown = step(state, 10);
    expect(shown.some((c) => c[0] !== state.cells[0])).toBe(false);
    expect(state.remaining).toBe(0);
  });
});

describe('state', () => {
  it.each([
    [[2.9, -1, 7], [2, 0, 5]],
    [[Number.NaN, '3', null], [0, 0, 0]],
    [[Infinity, 4, 0], [0, 4, 0]],
  ])('set state %j shows %j', (input, cells) => {
    const state = stateFor('lumo02');
    state.setState(...input);
    expect(state.cells).toEqual(cells);
  });
});

describe('gaze', () => {
  it('lumo01 eyes follow the cursor at the far right, mirrored; the mouth never moves', () => {
    const state = stateFor('lumo01');
    state.setCursor(600, 0, 600, 600);
    step(state, 2);
    expect(state.gaze[0][0]).toBeCloseTo(0.07, 6);
    expect(state.gaze[1][0]).toBeCloseTo(-0.07, 6);
    expect(state.gaze[0][1]).toBeCloseTo(0.08, 6);
    expect(state.gaze[2]).toEqual([0, 0]);
  });

  it('eases by 1 − e^(−10·dt) per frame', () => {
    const state = stateFor('lumo01');
    state.setCursor(600, 300, 600, 600);
    state.update(0.1);
    expect(state.gaze[0][0]).toBeCloseTo(0.07 * (1 - Math.exp(-1)), 12);
  });

  it('stays zero for lumo02 and while an eye shows another cell', () => {
    const two = stateFor('lumo02');
    two.setCursor(600, 0, 600, 600);
    step(two, 1);
    expect(two.gaze[0]).toEqual([0, 0]);
    const one = stateFor('lumo01');
    one.setCursor(600, 0, 600, 600);
    one.setState(3, 0, 0);
    step(one, 1);
    expect(one.gaze[0]).toEqual([0, 0]);
    expect(one.gaze[1][0]).toBeLessThan(-0.06);
  });
});
