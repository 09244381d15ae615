// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHARACTERS_HTML, CharactersBody } from './characters_body.js';

/** The channel as the body sees it: sent messages are recorded; `deliver` plays the pet page. */
function fakeChannel({ fails = () => false } = {}) {
  const subscribers = new Set();
  const sent = [];
  return {
    sent,
    disposed: false,
    on(fn) { subscribers.add(fn); return () => subscribers.delete(fn); },
    async send(message) {
      if (fails(message)) throw new Error('bus down');
      sent.push(message);
    },
    dispose() { this.disposed = true; subscribers.clear(); },
    deliver(message) { for (const fn of subscribers) fn(message); },
  };
}

const state = (patch = {}) => ({
  type: 'state',
  state: {
    authorityId: 'a', revision: 1, currentId: 'lumo02', pendingId: null, failedId: null, ready: true, message: '', unsaved: false, ...patch,
  },
});

let body;
let channel;
function start(options) {
  document.body.innerHTML = `<section>${CHARACTERS_HTML}</section>`;
  channel = fakeChannel(options);
  body = new CharactersBody({ root: document.querySelector('section'), channel });
}
const $ = (sel) => document.querySelector(sel);
const status = () => $('#character-status').textContent;
const cards = () => [...document.querySelectorAll('.character-use')].map((b) => [b.dataset.characterId, b.textContent, b.disabled]);
const flush = async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  body?.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('characters body', () => {
  it('starts reading; with no answer says so after 15 s and offers to read again', async () => {
    start();
    expect(cards()).toEqual([['lumo01', '正在读取…', true], ['lumo02', '正在读取…', true]]);
    await body.refresh();
    expect(channel.sent).toEqual([{ type: 'query' }]);
    expect(status()).toBe('正在读取角色状态…');
    vi.advanceTimersByTime(14999);
    expect([status(), $('#character-reload').hidden]).toEqual(['正在读取角色状态…', true]);
    vi.advanceTimersByTime(1);
    expect([status(), $('#character-reload').hidden]).toEqual(['未收到桌宠响应，请确认桌宠已启动。', false]);
  });

  it('shows the answer, switches, and keeps late answers from showing a stale state', async () => {
    start();
    await body.refresh();
    channel.deliver(state({ revision: 2 }));
    expect(cards()).toEqual([['lumo01', '切换', false], ['lumo02', '使用中', true]]);
    expect($('[data-character="lumo02"]').classList.contains('current')).toBe(true);
    expect($('[data-character-id="lumo02"]').getAttribute('aria-label')).toBe('Lumo 02，使用中');

    $('[data-character-id="lumo01"]').click();
    await flush();
    expect(channel.sent.at(-1)).toEqual({ type: 'select', id: 'lumo01' });
    channel.deliver(state({ revision: 3, pendingId: 'lumo01', message: '正在切换角色…' }));
    expect([status(), ...cards()]).toEqual(['正在切换角色…', ['lumo01', '正在切换…', true], ['lumo02', '使用中', false]]);
    channel.deliver(state({ revision: 4, currentId: 'lumo01' }));
    // The answer to an earlier query arrives after the switch: ignored.
    channel.deliver(state({ revision: 2 }));
    expect(cards()).toEqual([['lumo01', '使用中', true], ['lumo02', '切换', false]]);
    // The switch's answer stopped the timer: nothing appears later.
    vi.advanceTimersByTime(30000);
    expect([status(), $('#character-reload').hidden]).toEqual(['', true]);
  });

  it.each([
    ['a switch with no answer', () => $('[data-character-id="lumo01"]').click(), '切换结果尚未返回，请重新读取当前状态。'],
    ['a switch still loading', () => channel.deliver(state({ revision: 2, pendingId: 'lumo01' })), '角色仍在加载，可重新读取当前状态。'],
  ])('%s: the timer says so after 15 s', async (_, act, text) => {
    start();
    await body.refresh();
    channel.deliver(state());
    vi.advanceTimersByTime(10000);
    act();
    await flush();
    vi.advanceTimersByTime(14999);
    expect(status()).not.toBe(text);
    vi.advanceTimersByTime(1);
    expect([status(), $('#character-reload').hidden]).toEqual([text, false]);
  });

  it('when the message cannot be sent, says the pet cannot be reached and disables the cards', async () => {
    start({ fails: (m) => m.type === 'query' });
    channel.deliver(state());
    await body.refresh();
    expect(status()).toBe('暂时无法连接桌宠，请确认桌宠已启动后重试。');
    expect($('#character-reload').hidden).toBe(false);
    expect(cards().every(([, , disabled]) => disabled)).toBe(true);
    vi.advanceTimersByTime(30000);
    expect(status()).toBe('暂时无法连接桌宠，请确认桌宠已启动后重试。');
  });

  it('"重试加载" asks an unavailable pet to load again first; "重试保存" asks it to save', async () => {
    start();
    channel.deliver(state({ ready: false, currentId: null, message: '角色暂时无法加载，请重试。' }));
    expect([$('#character-reload').hidden, $('#character-reload').textContent]).toEqual([false, '重试加载']);
    $('#character-reload').click();
    await flush();
    expect(channel.sent).toEqual([{ type: 'retry' }, { type: 'query' }]);

    channel.deliver(state({ revision: 2, unsaved: true, message: '已切换，但未保存。请重试保存；重启可能恢复上次的角色。' }));
    expect($('#character-save').hidden).toBe(false);
    $('#character-save').click();
    await flush();
    expect(channel.sent.at(-1)).toEqual({ type: 'save' });
    // A ready pet is only asked for its state.
    channel.sent.length = 0;
    $('#character-reload').click();
    await flush();
    expect(channel.sent).toEqual([{ type: 'query' }]);
  });

  it('on dispose stops the timer and closes the channel', async () => {
    start();
    await body.refresh();
    body.dispose();
    vi.advanceTimersByTime(20000);
    expect(status()).toBe('正在读取角色状态…');
    expect(channel.disposed).toBe(true);
    body = null;
  });
});
