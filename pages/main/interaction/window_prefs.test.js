import { afterEach, describe, expect, it, vi } from 'vitest';
import { PREFS_KEY, WindowPrefs, readPrefs } from './window_prefs.js';
import { toasts } from '../menus/toast.js';

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k) => (items.has(k) ? items.get(k) : null), setItem: (k, v) => items.set(k, String(v)), items };
}

describe('readPrefs', () => {
  it.each([
    [null, { alwaysOnTop: true, clickThrough: false }, false],
    ['{"alwaysOnTop":false,"clickThrough":true}', { alwaysOnTop: false, clickThrough: true }, false],
    ['{"alwaysOnTop":"false","clickThrough":1,"autostart":true}', { alwaysOnTop: true, clickThrough: false }, false],
    ['{"clickThrough":true}', { alwaysOnTop: true, clickThrough: true }, false],
    ['{"alwaysOnTop":fals', { alwaysOnTop: true, clickThrough: false }, true],
    ['[false,true]', { alwaysOnTop: true, clickThrough: false }, true],
    ['null', { alwaysOnTop: true, clickThrough: false }, true],
  ])('%s → %o (unreadable %s)', (text, prefs, unreadable) => {
    const got = readPrefs(memoryStorage(text === null ? {} : { [PREFS_KEY]: text }));
    expect(got.prefs).toEqual(prefs);
    expect(got.unreadable !== null).toBe(unreadable);
  });
});

// The room with everything around it recorded: host operations, commands, events.
function rig({ stored, autostart = false, autostartError = null, reloading = false } = {}) {
  const log = [];
  const storage = memoryStorage(stored === undefined ? {} : { [PREFS_KEY]: stored });
  const handlers = {};
  const system = { autostart };
  const ops = {
    setAlwaysOnTop: async (on) => log.push(['onTop', on]),
    setIgnoreCursorEvents: async (on) => log.push(['ignore', on]),
    autostartEnabled: async () => system.autostart,
    setAutostart: async (on) => {
      if (autostartError) throw autostartError;
      system.autostart = on;
    },
  };
  const probe = {
    runNext: () => log.push(['probe next']),
    forget: () => log.push(['probe forget']),
    passThroughNow: async () => log.push(['pass through now']),
  };
  const lock = { held: false };
  const prefs = new WindowPrefs({
    ops, storage, probe, lock,
    invoke: async (cmd, args) => log.push([cmd, args]),
    emit: async (event, payload) => log.push([event, payload]),
    listen: async (event, fn) => { handlers[event] = fn; return () => delete handlers[event]; },
    reloading: () => reloading,
  });
  const fire = async (event, payload) => {
    handlers[event]({ event, id: 1, payload });
    await vi.waitFor(() => {}); // let the guarded handler run
    await new Promise((r) => setTimeout(r, 0));
  };
  return { prefs, log, storage, handlers, lock, system, fire };
}

afterEach(() => vi.restoreAllMocks());

describe('WindowPrefs', () => {
  it('starts by listening to the three events and re-texting the tray with the real states', async () => {
    const r = rig({ stored: '{"alwaysOnTop":false,"clickThrough":true}', autostart: true });
    await r.prefs.start();
    expect(Object.keys(r.handlers)).toEqual(['tray-action', 'lumo-pref-request', 'search-settings-visibility']);
    expect(r.log).toEqual([['sync_tray', { alwaysOnTop: false, clickThrough: true, autostart: true }]]);
  });

  it('a tray toggle stores the preference, applies it, re-texts the tray and tells the settings page', async () => {
    const r = rig();
    await r.prefs.start();
    r.log.length = 0;
    await r.fire('tray-action', 'always_on_top');
    expect(JSON.parse(r.storage.getItem(PREFS_KEY))).toEqual({ alwaysOnTop: false, clickThrough: false });
    expect(r.log).toEqual([
      ['onTop', false],
      ['sync_tray', { alwaysOnTop: false, clickThrough: false, autostart: false }],
      ['lumo-pref-state', { key: 'alwaysOnTop', value: false }],
    ]);
    r.log.length = 0;
    await r.fire('tray-action', 'click_through');
    expect(r.log[0]).toEqual(['pass through now']);
    r.lock.held = true; // a menu is open: turning click-through on does not take the window from it
    await r.fire('lumo-pref-request', { key: 'clickThrough', value: false });
    await r.fire('lumo-pref-request', { key: 'clickThrough', value: true });
    expect(r.log.filter(([what]) => what === 'pass through now')).toHaveLength(1);
    expect(r.log).toContainEqual(['probe next']);
  });

  it('ignores requests that are not a boolean for one of its two keys', async () => {
    const r = rig();
    await r.prefs.start();
    r.log.length = 0;
    for (const payload of [{ key: 'alwaysOnTop', value: 'false' }, { key: 'autostart', value: true }, { key: 'clickThrough' },
      null, 'alwaysOnTop', { key: 'toString', value: true }]) {
      await r.fire('lumo-pref-request', payload);
    }
    await r.fire('tray-action', 'quit');
    await r.fire('tray-action', { id: 'always_on_top' });
    expect(r.log).toEqual([]);
    expect(r.storage.getItem(PREFS_KEY)).toBeNull();
    expect(r.system.autostart).toBe(false);
  });

  it('showing the settings pages takes input and re-announces both preferences; hiding them hands back to the probe', async () => {
    const r = rig();
    await r.prefs.start();
    r.log.length = 0;
    await r.fire('search-settings-visibility', true);
    expect(r.log).toEqual([
      ['ignore', false],
      ['lumo-pref-state', { key: 'alwaysOnTop', value: true }],
      ['lumo-pref-state', { key: 'clickThrough', value: false }],
    ]);
    r.log.length = 0;
    await r.fire('search-settings-visibility', false);
    expect(r.log).toEqual([['probe forget'], ['probe next']]);
  });

  it('once a restore reloads the page, the settings pages showing get nothing from the state before it', async () => {
    const r = rig({ reloading: true });
    await r.prefs.start();
    r.log.length = 0;
    await r.fire('search-settings-visibility', true);
    await r.fire('search-settings-visibility', false);
    expect(r.log).toEqual([]);
  });

  it('toggles start at login in the system and follows what the system then reports', async () => {
    const r = rig();
    await r.prefs.start();
    r.log.length = 0;
    await r.fire('tray-action', 'autostart');
    expect(r.system.autostart).toBe(true);
    expect(r.log).toEqual([['sync_tray', { alwaysOnTop: true, clickThrough: false, autostart: true }]]);
    expect(r.storage.getItem(PREFS_KEY)).toBeNull(); // not one of this page's stored preferences

    const failing = rig({ autostartError: new Error('read-only folder') });
    await failing.prefs.start();
    failing.log.length = 0;
    await failing.fire('tray-action', 'autostart');
    expect(toasts.at(-1).text).toBe('开机自启没改成：read-only folder');
    expect(failing.log).toEqual([['sync_tray', { alwaysOnTop: true, clickThrough: false, autostart: false }]]);
  });

  it('keeps an unreadable stored value: runs on the defaults, logs, and never saves over it', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = rig({ stored: '{"alwaysOnTop":fals' });
    expect(logged.mock.calls[0][0]).toBe('[Lumo] 读取窗口偏好失败，用默认值：');
    await r.prefs.start();
    await r.fire('tray-action', 'always_on_top');
    expect(r.storage.getItem(PREFS_KEY)).toBe('{"alwaysOnTop":fals');
    expect(logged.mock.calls.map((c) => c[0])).toContain('[Lumo] 保存窗口偏好失败：');
    expect(r.log).toContainEqual(['onTop', false]); // still applied for this run
  });

  it('stops registering at the first listener that fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = rig();
    let n = 0;
    r.prefs.listen = async () => { n += 1; if (n === 2) throw new Error('bus down'); return () => {}; };
    await r.prefs.start();
    expect(n).toBe(2);
    expect(logged.mock.calls[0][0]).toBe('[Lumo] 托盘事件监听失败：');
  });
});
