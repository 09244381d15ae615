import { describe, expect, it } from 'vitest';
import { menuPosition } from './card_menu.js';

describe('menuPosition', () => {
  it.each([
    ['at the pointer', [100, 50], { left: 100, top: 50 }],
    ['kept off the right and bottom edges', [1070, 160], { left: 1080 - 140 - 8, top: 170 - 40 - 8 }],
    ['kept off the left and top edges', [2, 0], { left: 8, top: 8 }],
  ])('%s', (_, [x, y], expected) => expect(menuPosition(x, y, 140, 40, 1080, 170)).toEqual(expected));
});
