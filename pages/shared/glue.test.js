// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A stand-in for the object the desktop host injects: records calls, delivers events.
function fakeHost() {
  const listeners = new Map();
  let next = 1;
  return {
    label: 'main',
    automation: false,
    calls: [],
    invoke: vi.fn(async (cmd, args) => {
      if (cmd === 'fails') throw 'boom';
      return { cmd, args };
    }),
    emit: vi.fn(async (event, payload) => {
      for (const [id, l] of [...listeners]) if (l.event === event) l.fn({ event, id, payload });
      return null;
    }),
    op: vi.fn(async () => null),
    listen(event, fn) {
      const id = next++;
      listeners.set(id, { event, fn });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    listenerCount: () => listeners.size,
  };
}

async function loadGlue(host) {
  vi.resetModules();
  if (host) globalThis.__LUMO_HOST__ = host;
  else delete globalThis.__LUMO_HOST__;
  return import('./glue.js');
}

beforeEach(() => {
  document.body.innerHTML = '';
});
afterEach(() => {
  delete globalThis.__LUMO_HOST__;
  delete globalThis.lumo;
});

describe('boot gate', () => {
  it('starts the page at once in an ordinary browser', async () => {
    const glue = await loadGlue(null);
    const start = vi.fn();
    expect(await glue.bootGate(start)).toBe(true);
    expect(start).toHaveBeenCalledOnce();
    expect(glue.isHost()).toBe(false);
    await expect(glue.invoke('quit_app')).rejects.toBeTypeOf('string');
  });

  it('shows the failure overlay with the error and never runs later steps', async () => {
    const glue = await loadGlue(fakeHost());
    const order = [];
    glue.addStartupStep(async () => {
      order.push('step');
      throw '读取恢复任务失败：disk <gone>';
    });
    const start = vi.fn();
    expect(await glue.bootGate(start)).toBe(false);
    expect(start).not.toHaveBeenCalled();
    const box = document.getElementById('lumo-boot-failure');
    expect(box.querySelector('p').textContent).toBe('数据读取或恢复未完成，已停止启动以保护存档。读取恢复任务失败：disk <gone>');
    expect(box.querySelector('p').innerHTML).toContain('&lt;gone&gt;');
    expect(box.querySelector('button').textContent).toBe('重试恢复');
    expect(box.style.zIndex).toBe('99999');
    expect(box.style.background).toContain('#242332');
    expect(box.style.borderRadius).toBe('12px');
  });

  it('shows a thrown Error with its type name', async () => {
    const glue = await loadGlue(fakeHost());
    await glue.bootGate(() => {
      throw new TypeError('x is not a function');
    });
    expect(document.querySelector('#lumo-boot-failure p').textContent).toMatch(/TypeError: x is not a function$/);
  });
});

describe('commands and events', () => {
  it('passes commands through and rejects with the error text', async () => {
    const host = fakeHost();
    const glue = await loadGlue(host);
    await expect(glue.invoke('companion_start', { activityId: 'work' })).resolves.toEqual({
      cmd: 'companion_start',
      args: { activityId: 'work' },
    });
    await expect(glue.invoke('fails')).rejects.toBe('boom');
  });

  it('once unsubscribes before its first call', async () => {
    const host = fakeHost();
    const glue = await loadGlue(host);
    const seen = [];
    await glue.once('ping', (e) => seen.push(e.payload));
    await glue.emit('ping', 1);
    await glue.emit('ping', 2);
    expect(seen).toEqual([1]);
    expect(host.listenerCount()).toBe(0);
  });

  it('exposes invoke and emit to scenarios only while automation is on', async () => {
    await loadGlue(fakeHost());
    expect(globalThis.lumo).toBeUndefined();
    await loadGlue({ ...fakeHost(), automation: true });
    expect(typeof globalThis.lumo.invoke).toBe('function');
  });
});
