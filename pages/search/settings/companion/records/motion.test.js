// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { playFold } from './motion.js';

/** A body whose window answers the reduced-motion query with `reduce`, and whose animations finish at once. */
function fold(reduce) {
  const win = { matchMedia: vi.fn(() => ({ matches: reduce })), setTimeout, clearTimeout };
  const animate = vi.fn(() => ({ finished: Promise.resolve(), cancel: vi.fn() }));
  const body = { ownerDocument: { defaultView: win }, scrollHeight: 120, style: {}, animate };
  const chevron = { animate: vi.fn(() => ({ finished: Promise.resolve(), cancel: vi.fn() })) };
  return { win, body, chevron };
}

describe('fold motion', () => {
  it.each([[false, true], [false, false], [true, true], [true, false]])('reduced motion %s, opening %s', async (reduce, opening) => {
    const { win, body, chevron } = fold(reduce);
    await playFold(body, chevron, opening);
    expect(win.matchMedia).toHaveBeenCalledWith('(prefers-reduced-motion: reduce)');
    if (reduce) {
      expect(body.animate).not.toHaveBeenCalled();
      expect(chevron.animate).not.toHaveBeenCalled();
      return;
    }
    const [frames, options] = body.animate.mock.calls[0];
    expect(options).toMatchObject({ duration: 180, easing: 'ease-in-out' });
    expect(frames.map((f) => f.height)).toEqual(opening ? ['0px', '120px'] : ['120px', '0px']);
    expect(chevron.animate.mock.calls[0][1]).toMatchObject({ duration: 180 });
  });
});
