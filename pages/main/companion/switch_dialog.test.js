// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { SwitchDialog } from './switch_dialog.js';

const MARKUP = `<div id="companion-switch" hidden><span class="companion-switch-activity"></span>
  <button class="companion-switch-cancel"></button><button class="companion-switch-confirm"></button></div>`;

function setUp(finalizeResult) {
  document.body.innerHTML = MARKUP;
  const client = {
    current: { id: 's1', activity: '一起工作' },
    refresh: vi.fn(),
    finalize: vi.fn(async () => {
      if (finalizeResult) client.current = null;
      return finalizeResult;
    }),
    start: vi.fn(async () => true),
  };
  const lock = { hold: () => () => {} };
  const dialog = new SwitchDialog({ doc: document, win: window, lock, client });
  dialog.open('看电影', 600);
  return { dialog, client };
}

describe('switch dialog confirm', () => {
  it('ends the running session as replaced, then starts the new one, once for a double click', async () => {
    const { dialog, client } = setUp(true);
    expect(document.querySelector('.companion-switch-activity').textContent).toBe('一起工作');
    const first = dialog.confirm();
    const second = dialog.confirm();
    expect(await second).toBe(false);
    expect(await first).toBe(true);
    expect(client.finalize.mock.calls).toEqual([['replaced', 's1']]);
    expect(client.start.mock.calls).toEqual([['看电影', 600]]);
    expect(client.finalize.mock.invocationCallOrder[0]).toBeLessThan(client.start.mock.invocationCallOrder[0]);
  });

  it('starts nothing when ending the old session fails, or when another session became current', async () => {
    const failed = setUp(false);
    expect(await failed.dialog.confirm()).toBe(false);
    expect(failed.client.start).not.toHaveBeenCalled();

    const moved = setUp(true);
    moved.client.current = { id: 's2', activity: '看电影' };
    expect(await moved.dialog.confirm()).toBe(false);
    expect(moved.client.finalize).not.toHaveBeenCalled();
    expect(moved.client.start).not.toHaveBeenCalled();
    expect(moved.dialog.el.classList.contains('is-closing')).toBe(true);
  });
});
