import { describe, expect, it } from 'vitest';
import { keyAction } from './keyboard.js';

const key = (k, extra = {}) => ({ key: k, ...extra });

describe('keyAction over six tiles', () => {
  it.each([
    ['ArrowDown from the second', key('ArrowDown'), 1, { select: 5 }],
    ['ArrowDown from the fifth stops at the last', key('ArrowDown'), 4, { select: 5 }],
    ['ArrowUp from the sixth', key('ArrowUp'), 5, { select: 1 }],
    ['ArrowUp from the third stops at the first', key('ArrowUp'), 2, { select: 0 }],
    ['ArrowRight', key('ArrowRight'), 2, { select: 3 }],
    ['ArrowRight at the last', key('ArrowRight'), 5, { select: 5 }],
    ['ArrowLeft at the first', key('ArrowLeft'), 0, { select: 0 }],
    ['Tab from the last wraps', key('Tab'), 5, { select: 0 }],
    ['Shift+Tab from the first wraps', key('Tab', { shiftKey: true }), 0, { select: 5 }],
    ['Enter launches', key('Enter'), 3, { launch: true }],
    ['an auto-repeated Enter does not', key('Enter', { repeat: true }), 3, null],
    ['Shift+ArrowLeft selects text instead', key('ArrowLeft', { shiftKey: true }), 3, null],
    ['Ctrl+ArrowRight moves by word instead', key('ArrowRight', { ctrlKey: true }), 3, null],
    ['keys during composition', key('ArrowDown', { isComposing: true }), 1, null],
    ['Enter that confirms a composition', key('Enter', { keyCode: 229 }), 1, null],
    ['a letter', key('a'), 1, null],
  ])('%s', (_, e, selected, expected) => expect(keyAction(e, selected, 6)).toEqual(expected));
});

describe('keyAction with no tiles', () => {
  it.each([
    [key('ArrowRight'), null],
    [key('Tab'), null],
    [key('Enter'), null],
    [key('ArrowDown'), { select: 0 }], // still keeps the caret where it is
    [key('ArrowUp'), { select: 0 }],
  ])('%j', (e, expected) => expect(keyAction(e, 0, 0)).toEqual(expected));
});
