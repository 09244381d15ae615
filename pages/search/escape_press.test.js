import { describe, expect, it } from 'vitest';
import { EscapePresses } from './escape_press.js';

describe('EscapePresses', () => {
  it.each([
    ['a press', [[false, 0]], [true]],
    ['two presses', [[false, 0], [false, 150]], [true, true]],
    ['a held key: the first repeat after the delay, then quick ones', [[false, 0], [true, 660], [true, 693], [true, 726]], [true, false, false, false]],
    ['a press whose release went elsewhere, then a new press', [[false, 0], [true, 2500]], [true, true]],
    ['a new press marked as a repeat as the first one seen', [[true, 50_000]], [true]],
    ['held again after a lost release', [[false, 0], [true, 2500], [true, 3100], [true, 3133]], [true, true, false, false]],
  ])('%s', (_, downs, fresh) => {
    const presses = new EscapePresses();
    expect(downs.map(([repeat, at]) => presses.press(repeat, at))).toEqual(fresh);
  });
});
