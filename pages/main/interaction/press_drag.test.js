import { afterEach, describe, expect, it, vi } from 'vitest';
import { PressDrag } from './press_drag.js';

function pointer(type, { button = 0, x = 300, y = 360, screen = null } = {}) {
  const e = new Event(type);
  Object.assign(e, { button, clientX: x, clientY: y, pointerId: 1 });
  if (screen) Object.assign(e, { screenX: screen[0], screenY: screen[1] });
  return e;
}

// A press on a pet under a fake host: the cursor is where the test puts it
// (physical pixels), and every window move is recorded.
function rig({ cursorFails = false } = {}) {
  const element = new EventTarget();
  const win = new EventTarget();
  const moves = [];
  const state = { cursor: { x: 960, y: 600 } };
  const facts = { x: 660, y: 240, scale: 2, refresh: vi.fn(async () => {}) };
  const lock = { holders: 0, hold() { this.holders += 1; return () => { this.holders -= 1; }; } };
  const clicks = [];
  const ends = [];
  const press = new PressDrag({
    element, win, facts, lock,
    ops: {
      cursorPosition: async () => {
        if (cursorFails) throw new Error('no pointer');
        return { ...state.cursor };
      },
      setPosition: async (x, y) => moves.push([x, y]),
    },
    hitTest: (x, y) => Math.abs(x - 300) < 30 && Math.abs(y - 360) < 60,
    onPetClick: () => clicks.push(true),
    onDragEnd: (p) => ends.push(p),
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { press, element, win, moves, state, facts, lock, clicks, ends, settle };
}

afterEach(() => vi.restoreAllMocks());

describe('PressDrag', () => {
  it.each([
    // cursor offset while pressed (physical px), frames stepped → click?, window moves, remembered
    [[2, 0], 3, true, [], []],
    [[3, 0], 3, true, [], []],
    [[4, 0], 3, false, [[664, 240]], [{ x: 664, y: 240 }]],
    [[40, -10], 3, false, [[700, 230]], [{ x: 700, y: 230 }]],
    [[40, 0], 0, false, [[700, 240]], [{ x: 700, y: 240 }]], // released before any frame: judged at release
  ])('moved by %o over %d frames: click %s, moves %o', async (offset, frames, click, moves, ends) => {
    const r = rig();
    r.element.dispatchEvent(pointer('pointerdown'));
    expect(r.lock.holders).toBe(1);
    await r.settle();
    r.state.cursor = { x: 960 + offset[0], y: 600 + offset[1] };
    for (let i = 0; i < frames; i += 1) {
      r.press.step();
      await r.settle();
    }
    r.win.dispatchEvent(pointer('pointerup'));
    await vi.waitFor(() => expect(r.facts.refresh).toHaveBeenCalled());
    await r.settle();
    expect(r.clicks.length === 1).toBe(click);
    expect(r.moves).toEqual(moves);
    expect(r.ends).toEqual(ends);
    expect(r.lock.holders).toBe(0);
    expect(r.press.pressing).toBe(false);
  });

  it('starts from the press event\'s own screen point when it has one, not from a late cursor read', async () => {
    const r = rig();
    r.state.cursor = { x: 1000, y: 600 }; // the cursor has already moved on by the time the page sees the press
    r.element.dispatchEvent(pointer('pointerdown', { screen: [480, 300] })); // CSS pixels at scale 2: (960, 600)
    await r.settle();
    r.win.dispatchEvent(pointer('pointerup'));
    await vi.waitFor(() => expect(r.ends).toHaveLength(1));
    expect(r.clicks).toEqual([]);
    expect(r.moves).toEqual([[700, 240]]);
  });

  it('ignores presses off the pet and other buttons', async () => {
    const r = rig();
    r.element.dispatchEvent(pointer('pointerdown', { x: 20, y: 20 }));
    r.element.dispatchEvent(pointer('pointerdown', { button: 2 }));
    expect(r.press.pressing).toBe(false);
    r.win.dispatchEvent(pointer('pointerup'));
    await r.settle();
    expect(r.clicks).toEqual([]);
  });

  it('a cancelled press is never a click; its facts are still read again', async () => {
    const r = rig();
    r.element.dispatchEvent(pointer('pointerdown'));
    await r.settle();
    r.win.dispatchEvent(pointer('pointercancel'));
    await vi.waitFor(() => expect(r.facts.refresh).toHaveBeenCalled());
    expect(r.clicks).toEqual([]);
    expect(r.lock.holders).toBe(0);
  });

  it('without a start cursor the press can still click but cannot drag', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = rig({ cursorFails: true });
    r.element.dispatchEvent(pointer('pointerdown'));
    await r.settle();
    r.press.step();
    r.win.dispatchEvent(pointer('pointerup'));
    await vi.waitFor(() => expect(r.clicks).toHaveLength(1));
    expect(r.moves).toEqual([]);
    expect(logged.mock.calls[0][0]).toBe('[Lumo] 读取光标失败，本次拖动不可用：');
  });

  it('a press from a panel title bar drags but never clicks the pet', async () => {
    const r = rig();
    r.press.beginFromPanel(pointer('pointerdown', { x: 5, y: 5 }));
    await r.settle();
    r.win.dispatchEvent(pointer('pointerup'));
    await vi.waitFor(() => expect(r.facts.refresh).toHaveBeenCalled());
    expect(r.clicks).toEqual([]);
  });
});
