import { describe, expect, it } from 'vitest';
import { menuPosition } from './card_menu.js';

describe('menuPosition', () => {
  it.each([
    ['at the pointer, down and to the right', [100, 50], { left: 100, top: 50 }],
    ['flipped up and left where it and its shadow would not fit', [1070, 160], { left: 1070 - 140, top: 160 - 40 }],
    ['flipped up over a tile of the one-row view', [147, 133, 1080, 180], { left: 147, top: 133 - 40 }],
    ['kept off the left and top edges', [2, 0], { left: 8, top: 8 }],
    ['kept inside when it fits neither way', [60, 40, 150, 70], { left: 8, top: 70 - 40 - 8 }],
  ])('%s', (_, [x, y, w = 1080, h = 170], expected) => expect(menuPosition(x, y, 140, 40, w, h)).toEqual(expected));
});
