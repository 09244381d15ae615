// The host object script, run as the desktop host runs it: in a fresh page global
// with WebKit's message handler, after the core wrote the automation flag into it.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { describe, expect, it, vi } from 'vitest';

const SOURCE = readFileSync(new URL('./host_bridge.js', import.meta.url), 'utf8');

/** A page global with the message handler (unless `handler` is false); runs the script in it. */
function page({ automation = false, label, handler = true, reply = async () => 'null' } = {}) {
  const context = vm.createContext({ console: { error: vi.fn() } });
  context.window = context;
  if (label !== undefined) context.__LUMO_LABEL__ = label;
  const postMessage = vi.fn((message) => reply(message, context));
  if (handler) context.webkit = { messageHandlers: { lumo: { postMessage } } };
  const script = new vm.Script(SOURCE.replace('__AUTOMATION__', String(automation)));
  const run = () => script.runInContext(context);
  run();
  return { context, host: context.__LUMO_HOST__, postMessage, run };
}

describe('host object', () => {
  it('exists only where the desktop host offers its message handler', () => {
    expect(page({ handler: false }).host).toBeUndefined();
    const { host } = page({ label: 'search', automation: true });
    expect([host.label, host.automation]).toEqual(['search', true]);
    expect([page().host.label, page().host.automation]).toEqual(['', false]);
  });

  it('cannot be replaced by the page or by a second injection', () => {
    const { context, host, run } = page({ label: 'main' });
    run();
    expect(context.__LUMO_HOST__).toBe(host);
    expect(() => vm.runInContext("'use strict'; window.__LUMO_HOST__ = {}", context)).toThrow();
    expect(() => vm.runInContext("'use strict'; window.__LUMO_HOST__.invoke = null", context)).toThrow();
    expect(context.__LUMO_HOST__).toBe(host);
  });

  it.each([
    ['invoke without arguments', (h) => h.invoke('quit_app'), { kind: 'invoke', cmd: 'quit_app', args: {} }],
    ['invoke', (h) => h.invoke('companion_start', { targetSeconds: 60 }),
      { kind: 'invoke', cmd: 'companion_start', args: { targetSeconds: 60 } }],
    ['emit without payload', (h) => h.emit('backup-restored'), { kind: 'emit', event: 'backup-restored', payload: null }],
    ['emit to a window', (h) => h.emit('lumo-pref-state', { key: 'clickThrough', value: true }, 'search'),
      { kind: 'emit', event: 'lumo-pref-state', payload: { key: 'clickThrough', value: true }, target: 'search' }],
    ['host operation', (h) => h.op('window.outer_position'), { kind: 'op', op: 'window.outer_position', args: {} }],
  ])('posts %s as one message', async (_, call, message) => {
    const { host, postMessage } = page();
    await call(host);
    expect(postMessage).toHaveBeenCalledTimes(1);
    expect(postMessage.mock.calls[0][0]).toEqual(message);
  });

  it('resolves with the parsed answer and rejects with the error text', async () => {
    const replies = {
      text: async () => '{"revision":3,"items":["a"]}',
      value: async () => 7,
      error: async (_, context) => { throw vm.runInContext("new Error('command no_such_command not found')", context); },
      string: async () => { throw 'refused'; },
    };
    const answer = (kind) => page({ reply: replies[kind] }).host.invoke(kind);
    await expect(answer('text')).resolves.toEqual({ revision: 3, items: ['a'] });
    await expect(answer('value')).resolves.toBe(7);
    await expect(answer('error')).rejects.toBe('command no_such_command not found');
    await expect(answer('string')).rejects.toBe('refused');
  });

  it('delivers an event to the listeners of that event and window, past a listener that throws', () => {
    const { context, host } = page();
    const seen = [];
    host.listen('lumo-character', () => { throw new Error('listener bug'); });
    const id = host.listen('lumo-character', (e) => seen.push(['any', e.payload, e.id]));
    host.listen('lumo-character', (e) => seen.push(['search only', e.payload]), 'search');
    host.listen('backup-restored', () => seen.push(['other event']));
    host._deliver('lumo-character', { type: 'query' }, 'main');
    host._deliver('lumo-character', { type: 'save' }, 'search');
    expect(seen).toEqual([['any', { type: 'query' }, id], ['any', { type: 'save' }, id], ['search only', { type: 'save' }]]);
    expect(context.console.error).toHaveBeenCalledTimes(2);
    host.unlisten(id);
    host._deliver('lumo-character', { type: 'retry' }, 'main');
    expect(seen).toHaveLength(3);
  });

  it('skips a listener that an earlier one removed during the same delivery', () => {
    const { host } = page();
    const seen = [];
    let second = 0;
    host.listen('tray-action', () => { seen.push('first'); host.unlisten(second); });
    second = host.listen('tray-action', () => seen.push('second'));
    host._deliver('tray-action', 'always_on_top');
    expect(seen).toEqual(['first']);
  });
});
