// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const KEYS = { prefs: 'lumo.prefs.v1', reminders: 'lumo.reminders.v1', favorites: 'lumo.search.favorites.v1' };

// The core as the pages see it: a pending restore that backup_ack clears, and the
// autostart registration. `fail` makes a command reject with the given text.
function fakeCore({ pending = null, autostart = false, autostartSticks = true, fail = {} } = {}) {
  const core = { pending, autostart, calls: [], handlers: new Map() };
  const answer = (cmd, args) => {
    if (fail[cmd]) throw fail[cmd];
    switch (cmd) {
      case 'backup_pending':
        return core.pending;
      case 'backup_ack':
        if (core.pending && core.pending.id !== args.id) throw '恢复任务已变化';
        core.pending = null;
        return null;
      case 'get_autostart':
        return core.autostart;
      case 'set_autostart':
        if (autostartSticks) core.autostart = args.enabled;
        return core.autostart;
      default:
        throw `unknown command ${cmd}`;
    }
  };
  core.host = {
    label: 'main',
    async invoke(cmd, args) {
      core.calls.push(cmd);
      await Promise.resolve();
      return answer(cmd, args);
    },
    async emit() {},
    listen(event, fn) {
      core.handlers.set(event, fn);
      return 1;
    },
    unlisten() {},
    op() {},
  };
  return core;
}

// An exclusive Web Lock manager for pages that share it.
function lockManager() {
  let tail = Promise.resolve();
  const names = [];
  return {
    names,
    request(name, options, body) {
      names.push([name, options.mode]);
      const run = tail.then(() => body());
      tail = run.catch(() => {});
      return run;
    },
  };
}

async function loadPage(core) {
  vi.resetModules();
  globalThis.__LUMO_HOST__ = core ? core.host : null;
  const glue = await import('./glue.js');
  const recovery = await import('./restore_recovery.js');
  return { glue, recovery };
}

const restore = (data) => ({ id: '1780000000000-5b0f0a52-6a8f-4c1e-9d3a-0c7e2f9b1a44', data });
const fullData = {
  prefs: { alwaysOnTop: false, clickThrough: true, autostart: true },
  reminders: [{ id: 'r1', text: '喝水', at: 1780000600000, status: 'pending' }],
  favorites: [{ name: '终端', path: '/usr/share/applications/term.desktop' }],
};

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
});
afterEach(() => {
  delete globalThis.__LUMO_HOST__;
});

describe('restore recovery at page start', () => {
  it('applies every section, turns autostart on and acknowledges once, under the lock', async () => {
    const core = fakeCore({ pending: restore(fullData) });
    const { glue, recovery } = await loadPage(core);
    const locks = lockManager();
    localStorage.setItem(KEYS.reminders, '[]');

    await recovery.restoreRecovery({ locks });

    for (const [section, key] of Object.entries(KEYS)) expect(JSON.parse(localStorage.getItem(key))).toEqual(fullData[section]);
    expect(core.calls).toEqual(['backup_pending', 'get_autostart', 'set_autostart', 'backup_ack']);
    expect(core.autostart).toBe(true);
    expect(core.pending).toBeNull();
    expect(locks.names).toEqual([['lumo-backup-recovery', 'exclusive']]);
    expect(glue.isHost()).toBe(true);
  });

  it.each([
    {
      name: 'only favourites: the other keys stay as they were',
      data: { favorites: [] },
      autostart: false,
      calls: ['backup_pending', 'backup_ack'],
    },
    {
      name: 'prefs without autostart: no autostart call at all',
      data: { prefs: { alwaysOnTop: true } },
      autostart: true,
      calls: ['backup_pending', 'backup_ack'],
    },
    {
      name: 'autostart already as wanted: no change asked',
      data: { prefs: { autostart: true } },
      autostart: true,
      calls: ['backup_pending', 'get_autostart', 'backup_ack'],
    },
    {
      name: 'autostart off in the backup: turned off',
      data: { prefs: { autostart: false } },
      autostart: true,
      calls: ['backup_pending', 'get_autostart', 'set_autostart', 'backup_ack'],
    },
  ])('$name', async ({ data, autostart, calls }) => {
    const core = fakeCore({ pending: restore(data), autostart });
    const { recovery } = await loadPage(core);
    const before = { [KEYS.prefs]: '{"clickThrough":true}', [KEYS.reminders]: 'not json', [KEYS.favorites]: '[1]' };
    for (const [k, v] of Object.entries(before)) localStorage.setItem(k, v);

    await recovery.restoreRecovery({ locks: null });

    for (const [section, key] of Object.entries(KEYS)) {
      const expected = section in data ? JSON.stringify(data[section]) : before[key];
      expect(localStorage.getItem(key)).toBe(expected);
    }
    expect(core.calls).toEqual(calls);
    if (typeof data.prefs?.autostart === 'boolean') expect(core.autostart).toBe(data.prefs.autostart);
    expect(core.pending).toBeNull();
  });

  it('with nothing pending costs one backup_pending call per page start', async () => {
    const core = fakeCore();
    const { glue } = await loadPage(core);
    const start = vi.fn();

    expect(await glue.bootGate(start)).toBe(true);

    expect(core.calls).toEqual(['backup_pending']);
    expect(start).toHaveBeenCalledTimes(1);
    expect(localStorage.length).toBe(0);
  });

  it('two pages starting together apply and acknowledge the restore once', async () => {
    const locks = lockManager();
    const core = fakeCore({ pending: restore(fullData) });
    const { recovery } = await loadPage(core);

    await Promise.all([recovery.restoreRecovery({ locks }), recovery.restoreRecovery({ locks })]);

    expect(core.calls.filter((c) => c === 'backup_ack')).toHaveLength(1);
    expect(core.calls.filter((c) => c === 'backup_pending')).toHaveLength(2);
  });

  it('reloads the page when a restore is announced', async () => {
    const core = fakeCore();
    const { recovery } = await loadPage(core);
    const reload = vi.fn();

    await recovery.restoreRecovery({ locks: null, reload });
    expect(reload).not.toHaveBeenCalled();
    expect(recovery.reloadingForRestore()).toBe(false);
    core.handlers.get('backup-restored')({ event: 'backup-restored', id: 1, payload: null });

    expect(reload).toHaveBeenCalledTimes(1);
    expect(recovery.reloadingForRestore()).toBe(true);
  });

  it.each([
    { name: 'reading the restore fails', fail: { backup_pending: 'disk gone' }, text: '读取恢复任务失败：disk gone' },
    {
      name: 'the registration does not follow',
      sticks: false,
      text: '恢复开机自启设置失败：系统返回的自启状态与备份不一致',
      written: true,
    },
    {
      name: 'the registration cannot be read',
      fail: { get_autostart: 'permission denied' },
      text: '恢复开机自启设置失败：permission denied',
      written: true,
    },
    {
      name: 'the acknowledgement cannot be written',
      fail: { backup_ack: 'No space left on device (os error 28)' },
      text: '确认恢复结果写盘失败：No space left on device (os error 28)',
      written: true,
    },
  ])('stops the page with the overlay when $name', async ({ fail, sticks = true, text, written = false }) => {
    const core = fakeCore({ pending: restore(fullData), fail, autostartSticks: sticks });
    const { glue } = await loadPage(core);
    const start = vi.fn();
    vi.spyOn(console, 'error').mockImplementation(() => {});

    expect(await glue.bootGate(start)).toBe(false);

    expect(start).not.toHaveBeenCalled();
    const overlay = document.getElementById('lumo-boot-failure');
    expect(overlay.querySelector('p').textContent).toBe(glue.BOOT_FAILURE_TEXT + text);
    expect(core.pending).not.toBeNull();  // still pending: the next start tries again
    expect(localStorage.getItem(KEYS.favorites) !== null).toBe(written);
  });

  it('in an ordinary browser starts the page without touching the core', async () => {
    const { glue } = await loadPage(null);
    const start = vi.fn();

    expect(await glue.bootGate(start)).toBe(true);
    expect(start).toHaveBeenCalledTimes(1);
  });
});

describe('ui snapshot', () => {
  it('reads the three keys, defaults for absent ones, autostart from the core', async () => {
    const core = fakeCore({ autostart: true });
    const { recovery } = await loadPage(core);
    localStorage.setItem(KEYS.prefs, '{"alwaysOnTop":false,"autostart":false}');
    localStorage.setItem(KEYS.reminders, JSON.stringify(fullData.reminders));

    expect(await recovery.uiSnapshot()).toEqual({
      prefs: { alwaysOnTop: false, autostart: true },
      reminders: fullData.reminders,
      favorites: [],
    });
  });

  it('fails instead of sending a default for a value that is not JSON', async () => {
    const core = fakeCore();
    const { recovery } = await loadPage(core);
    localStorage.setItem(KEYS.reminders, '[{"id":');

    await expect(recovery.uiSnapshot()).rejects.toThrow(SyntaxError);
    expect(core.calls).toEqual([]);
  });
});
