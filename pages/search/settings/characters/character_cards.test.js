import { describe, expect, it } from 'vitest';
import { acceptsState, cardView, retryButtonsView } from './character_cards.js';

const state = (patch = {}) => ({
  authorityId: 'a', revision: 3, currentId: 'lumo02', pendingId: null, failedId: null, ready: true, message: '', unsaved: false, ...patch,
});
const card = (s, id) => {
  const v = cardView(s, { id, displayName: id === 'lumo01' ? 'Lumo 01' : 'Lumo 02' });
  return [v.current, v.text, v.disabled, v.pressed, v.label];
};

describe('character card', () => {
  // [case, state, card id, current, text, disabled]
  it.each([
    ['current, nothing pending', {}, 'lumo02', true, '使用中', true],
    ['other, nothing pending', {}, 'lumo01', false, '切换', false],
    ['pending target', { pendingId: 'lumo01' }, 'lumo01', false, '正在切换…', true],
    ['current while another is pending', { pendingId: 'lumo01' }, 'lumo02', true, '使用中', false],
    ['pending is also current (same id chosen again)', { pendingId: 'lumo02' }, 'lumo02', true, '正在切换…', true],
    ['failed target', { failedId: 'lumo01' }, 'lumo01', false, '重试', false],
    ['failed and pending again', { failedId: 'lumo01', pendingId: 'lumo01' }, 'lumo01', false, '正在切换…', true],
    ['not ready, other', { ready: false }, 'lumo01', false, '切换', true],
    ['not ready, failed', { ready: false, failedId: 'lumo01' }, 'lumo01', false, '重试', true],
    ['loading at start (no current)', { ready: false, currentId: null, pendingId: 'lumo02' }, 'lumo02', false, '正在切换…', true],
    ['unavailable', { ready: false, currentId: null }, 'lumo02', false, '切换', true],
  ])('%s', (_, patch, id, current, text, disabled) => {
    const name = id === 'lumo01' ? 'Lumo 01' : 'Lumo 02';
    expect(card(state(patch), id)).toEqual([current, text, disabled, current, `${name}，${text}`]);
  });
});

describe('retry buttons', () => {
  // [case, state, reload hidden, reload text, save hidden]
  it.each([
    ['ready', {}, true, '重新读取', true],
    ['ready, unsaved', { unsaved: true }, true, '重新读取', false],
    ['switch pending', { pendingId: 'lumo01' }, true, '重新读取', true],
    ['not ready, loading', { ready: false, pendingId: 'lumo02' }, true, '重试加载', true],
    ['unavailable', { ready: false, currentId: null }, false, '重试加载', true],
  ])('%s', (_, patch, reloadHidden, reloadText, saveHidden) => {
    expect(retryButtonsView(state(patch))).toEqual({ reloadHidden, reloadText, saveHidden });
  });
});

describe('which state is taken', () => {
  it.each([
    ['the first state', null, state(), true],
    ['a newer revision', state(), state({ revision: 4 }), true],
    ['the same revision (an answer to a query)', state(), state(), true],
    ['an older revision from the same page', state(), state({ revision: 2 }), false],
    ['an older revision from a reloaded page', state(), state({ authorityId: 'b', revision: 0 }), true],
    ['no authority', state(), state({ authorityId: undefined, revision: 9 }), false],
    ['a fractional revision', state(), state({ revision: 4.5 }), false],
    ['a non-boolean ready', state(), state({ revision: 4, ready: 'yes' }), false],
    ['a numeric current id', state(), state({ revision: 4, currentId: 1 }), false],
    ['not an object', state(), 'state', false],
  ])('%s', (_, last, next, taken) => {
    expect(acceptsState(last, next)).toBe(taken);
  });
});
