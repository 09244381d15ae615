import { describe, expect, it } from 'vitest';
import { FrameSteps } from './frame_steps.js';

describe('frame steps', () => {
  it('run by place, steps sharing a place in the order they were added, each with the frame dt', () => {
    const steps = new FrameSteps();
    const ran = [];
    steps.add(500, (dt) => ran.push(['render', dt]));
    steps.add(300, (dt) => ran.push(['character', dt]));
    steps.add(900, (dt) => ran.push(['probe', dt]));
    steps.add(300, (dt) => ran.push(['character, second', dt]));
    steps.add(100, (dt) => ran.push(['timer', dt]));
    steps.run(0.016);
    expect(ran).toEqual([
      ['timer', 0.016], ['character', 0.016], ['character, second', 0.016], ['render', 0.016], ['probe', 0.016],
    ]);
  });

  it('remove exactly the step they were returned for, once', () => {
    const steps = new FrameSteps();
    const ran = [];
    const fn = () => ran.push('shared');
    const first = steps.add(200, fn);
    steps.add(200, fn);
    steps.add(300, () => ran.push('other'));
    first();
    first();
    steps.run(0);
    expect(ran).toEqual(['shared', 'other']);
  });

  it('apply changes made during a frame: a removed later step does not run, an added one waits for the next frame', () => {
    const steps = new FrameSteps();
    const ran = [];
    let removeLater = null;
    const removeSelf = steps.add(100, () => {
      ran.push('once');
      removeSelf();
      removeLater();
      steps.add(150, () => ran.push('added'));
    });
    removeLater = steps.add(200, () => ran.push('removed'));
    steps.add(300, () => ran.push('last'));
    steps.run(0);
    expect(ran).toEqual(['once', 'last']);
    steps.run(0);
    expect(ran).toEqual(['once', 'last', 'added', 'last']);
  });

  it('clear stops every step, also later in the running frame', () => {
    const steps = new FrameSteps();
    const ran = [];
    steps.add(100, () => { ran.push('clears'); steps.clear(); });
    steps.add(200, () => ran.push('after'));
    steps.run(0);
    steps.run(0);
    expect(ran).toEqual(['clears']);
  });

  it.each([[Number.NaN, () => {}], [Infinity, () => {}], ['300', () => {}], [300, null]])(
    'refuse a step at %s with %s', (order, fn) => {
      expect(() => new FrameSteps().add(order, fn)).toThrow(TypeError);
    },
  );
});
