import { describe, expect, it } from 'vitest';
import { InteractiveLock } from './interactive_lock.js';

describe('InteractiveLock', () => {
  it('holds while any layer holds it and reports only real changes', () => {
    const lock = new InteractiveLock();
    const seen = [];
    lock.onChange((held) => seen.push(held));
    const releaseMenu = lock.hold('radial');
    lock.set('radial', true); // a second hold under the same name is the same hold
    lock.set('picker', true);
    releaseMenu();
    expect(lock.held).toBe(true);
    lock.set('picker', false);
    lock.set('picker', false); // releasing what is not held changes nothing
    expect(lock.held).toBe(false);
    expect(seen).toEqual([true, false]);
  });
});
