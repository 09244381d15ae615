// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS, EVENTS } from '../../shared/commands.js';
import { Favourites } from '../favourites.js';
import { LaunchRecords } from '../launch_records.js';
import { SearchPanel } from '../panel/search_panel.js';
import { NameRecords } from '../pinyin/name_record.js';
import { POWER_KEY } from '../../shared/power_record.js';
import { PREFS_KEY } from './prefs_record.js';
import { SettingsView } from './settings_view.js';

const BODY = readFileSync(resolve(import.meta.dirname, '../search.html'), 'utf8').match(/<body>([\s\S]*)<\/body>/)[1];

/** The core and the event bus: commands answer from `answers` (an Error rejects); events are recorded and delivered. */
function fakeHost(answers = {}) {
  const calls = [];
  const emitted = [];
  const handlers = new Map();
  const invoke = vi.fn(async (command, args = {}) => {
    calls.push([command, args]);
    const v = typeof answers[command] === 'function' ? answers[command](args) : answers[command];
    if (v instanceof Error) throw v.message;
    return v ?? null;
  });
  const emit = vi.fn(async (event, payload) => {
    if (answers.emitFails?.(event, payload)) throw 'bus down';
    emitted.push([event, payload]);
  });
  const listen = async (event, fn) => {
    handlers.set(event, fn);
    return () => handlers.delete(event);
  };
  const deliver = (event, payload) => handlers.get(event)?.({ event, id: 1, payload });
  return { invoke, emit, listen, deliver, calls, emitted, names: () => calls.map(([c]) => c) };
}

let view;
let panel;
async function start(answers, { editing = false } = {}) {
  document.body.innerHTML = BODY;
  const h = fakeHost(answers);
  view = new SettingsView({
    document, invoke: h.invoke, emit: h.emit, listen: h.listen, inHost: true, storage: localStorage,
    editingEnabled: Promise.resolve(editing), alert: vi.fn(),
  });
  panel = new SearchPanel({
    document, invoke: h.invoke, hideWindow: vi.fn(async () => {}), records: new NameRecords(),
    launches: new LaunchRecords(localStorage), favourites: new Favourites(localStorage), settings: view,
  });
  await view.start(panel);
  await flush();
  h.calls.length = 0;
  return h;
}

const $ = (sel) => document.querySelector(sel);
/** A primary press and click at screen point (x, y); false when the press was cancelled. */
function press(el, x, y) {
  const at = { bubbles: true, cancelable: true, screenX: x, screenY: y, detail: 1 };
  const acted = el.dispatchEvent(new MouseEvent('mousedown', at));
  el.dispatchEvent(new MouseEvent('click', at));
  return acted;
}
const toggles = () => [...document.querySelectorAll('.setting-toggle')].map((b) => [b.dataset.pref, b.textContent, b.classList.contains('on')]);

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  view?.dispose();
  panel?.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); };

describe('switching between the panel and the settings view', () => {
  it('opens once for two gear presses within the guard; a request while shown only focuses the back arrow', async () => {
    const h = await start();
    press($('#search-settings'), 900, 500);
    press($('#search-settings'), 900, 500);
    await flush();
    expect(h.names()).toEqual([COMMANDS.prepareSettingsWindow, COMMANDS.showPreparedWindow]);
    expect(view.shown && $('#search-panel').hidden && !$('#settings-view').hidden).toBe(true);
    expect(document.activeElement).toBe($('#settings-back'));
    expect(h.emitted).toContainEqual([EVENTS.searchSettingsVisibility, true]);
    expect(view.transitioning).toBe(true);
    // A double-click's later press, landing on the view where the gear was, changes
    // nothing there; a press elsewhere acts.
    const toggle = $('.setting-toggle');
    const before = toggles();
    expect(press(toggle, 902, 497)).toBe(false);
    await flush();
    expect(toggles()).toEqual(before);
    // A press there released elsewhere (no click of its own) is dropped too; a click
    // from the keyboard after it still acts.
    toggle.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, screenX: 900, screenY: 500, detail: 1 }));
    toggle.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    await flush();
    const keyed = toggles();
    expect(keyed).not.toEqual(before);
    // A press elsewhere acts.
    expect(press(toggle, 700, 300)).toBe(true);
    await flush();
    expect(toggles()).not.toEqual(keyed);
    vi.advanceTimersByTime(119);
    expect(view.transitioning).toBe(true);
    vi.advanceTimersByTime(1);
    expect(view.transitioning).toBe(false);

    // Already shown: the gear request only focuses the back arrow.
    $('#search-input').focus();
    h.deliver(EVENTS.searchOpenSettingsRequest, null);
    await flush();
    expect(h.names()).toEqual([COMMANDS.prepareSettingsWindow, COMMANDS.showPreparedWindow]);
    expect(document.activeElement).toBe($('#settings-back'));
  });

  it('goes back with the panel height, hides the view and focuses the input', async () => {
    const h = await start({ [COMMANDS.indexApps]: [{ name: '微信', path: '/a/wechat.desktop' }] });
    await panel.refreshIndex();
    panel.input.value = 'wx';
    h.deliver(EVENTS.searchOpenSettings, null);
    await flush();
    vi.advanceTimersByTime(200);
    h.calls.length = 0;
    h.emitted.length = 0;

    $('#settings-back').click();
    await flush();
    expect(h.calls.filter(([c]) => c !== COMMANDS.appIcon)).toEqual([
      [COMMANDS.prepareSearchWindow, { height: 86 + 36 + 58 }],
      [COMMANDS.showPreparedWindow, {}],
    ]);
    expect(h.emitted).toEqual([[EVENTS.searchSettingsVisibility, false]]);
    expect(view.shown || !$('#settings-view').hidden || $('#search-panel').hidden).toBe(false);
    expect(document.activeElement).toBe(panel.input);
    // The panel remembers that height: the same render asks for no resize.
    panel.render();
    expect(h.names()).not.toContain(COMMANDS.resizeSearch);
  });

  it('still shows the window when preparing fails, and a close returns to the panel', async () => {
    const h = await start({ [COMMANDS.prepareSettingsWindow]: new Error('搜索窗口不存在') });
    await view.openFromGear();
    expect(h.names()).toEqual([COMMANDS.prepareSettingsWindow, COMMANDS.showPreparedWindow]);
    expect(console.warn).toHaveBeenCalledWith('[settings] open failed', '搜索窗口不存在');
    expect(view.shown).toBe(false);

    h.deliver(EVENTS.searchOpenSettings, null);
    await flush();
    expect(view.shown).toBe(true);
    h.emitted.length = 0;
    view.beforeWindowClose();
    expect(view.shown || $('#search-panel').hidden).toBe(false);
    expect(h.emitted).toEqual([[EVENTS.searchSettingsVisibility, false]]);
  });

  it('removes the accessories tab and body unless editing is enabled', async () => {
    await start();
    expect($('[data-setting="accessories"]')).toBeNull();
    expect($('[data-setting-body="accessories"]')).toBeNull();
    view.dispose();
    await start({}, { editing: true });
    expect($('[data-setting="accessories"]')).not.toBeNull();
  });

  it('sends no accessory event with editing off; with it on, shows the tab and asks once, and again on its click', async () => {
    const accessoryEvents = (h) => h.emitted.filter(([e]) => e.startsWith('accessories-')).map(([e]) => e);
    let h = await start();
    for (const tab of document.querySelectorAll('.setting-tab')) tab.click();
    $('#search-settings').click();
    await flush();
    vi.advanceTimersByTime(10000);
    expect(accessoryEvents(h)).toEqual([]);
    view.dispose();
    h = await start({}, { editing: true });
    expect($('[data-setting="accessories"]').hidden).toBe(false);
    expect(accessoryEvents(h)).toEqual([EVENTS.accessoriesRequest]);
    $('[data-setting="accessories"]').click();
    await flush();
    expect(accessoryEvents(h)).toEqual([EVENTS.accessoriesRequest, EVENTS.accessoriesRequest]);
  });

  it('shows one body per tab', async () => {
    await start();
    $('[data-setting="about"]').click();
    const visible = [...document.querySelectorAll('.setting-body')].filter((b) => !b.hidden).map((b) => b.dataset.settingBody);
    expect(visible).toEqual(['about']);
    expect($('.setting-tab.active').dataset.setting).toBe('about');
  });
});

describe('general body', () => {
  it('asks the pet page for window switches and shows only its boolean answers', async () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ alwaysOnTop: true, autostart: false, other: 7 }));
    const h = await start();
    expect(toggles()).toEqual([['alwaysOnTop', '已开启', true], ['clickThrough', '已关闭', false], ['autostart', '已关闭', false]]);

    $('[data-pref="alwaysOnTop"]').click();
    await flush();
    expect(h.emitted).toContainEqual([EVENTS.lumoPrefRequest, { key: 'alwaysOnTop', value: false }]);
    expect(JSON.parse(localStorage.getItem(PREFS_KEY))).toEqual({ alwaysOnTop: false, autostart: false, other: 7 });

    for (const payload of [
      { key: 'autostart', value: true }, { key: 'clickThrough', value: 'yes' }, { key: 'nope', value: true }, null,
    ]) h.deliver(EVENTS.lumoPrefState, payload);
    expect(toggles()).toEqual([['alwaysOnTop', '已关闭', false], ['clickThrough', '已关闭', false], ['autostart', '已关闭', false]]);

    h.deliver(EVENTS.lumoPrefState, { key: 'clickThrough', value: true });
    expect(toggles()[1]).toEqual(['clickThrough', '已开启', true]);
    expect($('#click-through-warning').hidden).toBe(false);
  });

  it('flips a switch back when the request cannot be sent; autostart keeps its value when the core fails', async () => {
    const h = await start({ emitFails: (e) => e === EVENTS.lumoPrefRequest, [COMMANDS.setAutostart]: new Error('denied') });
    $('[data-pref="clickThrough"]').click();
    await flush();
    expect(console.warn).toHaveBeenCalledWith('[settings] pref request failed', 'bus down');
    expect(toggles()[1]).toEqual(['clickThrough', '已关闭', false]);
    expect(JSON.parse(localStorage.getItem(PREFS_KEY)).clickThrough).toBe(false);

    $('[data-pref="autostart"]').click();
    await flush();
    expect(h.calls).toContainEqual([COMMANDS.setAutostart, { enabled: true }]);
    expect(console.warn).toHaveBeenCalledWith('[settings] apply failed', 'denied');
    expect(toggles()[2]).toEqual(['autostart', '已开启', true]);
  });

  it('never writes over an unreadable record', async () => {
    localStorage.setItem(PREFS_KEY, '{broken');
    const h = await start();
    $('[data-pref="alwaysOnTop"]').click();
    await flush();
    expect(localStorage.getItem(PREFS_KEY)).toBe('{broken');
    expect(toggles()[0]).toEqual(['alwaysOnTop', '已开启', true]);
    expect(h.emitted).toContainEqual([EVENTS.lumoPrefRequest, { key: 'alwaysOnTop', value: true }]);
  });

  it('shows the stored low-power pace, asks the pet page to change it and follows its answers', async () => {
    localStorage.setItem(POWER_KEY, JSON.stringify({ schemaVersion: 1, lowPower: true }));
    const h = await start({ emitFails: (e, p) => e === EVENTS.lumoPowerRequest && p.lowPower === true });
    const power = () => [$('#low-power-toggle').textContent, $('#low-power-toggle').classList.contains('on')];
    expect(power()).toEqual(['已开启', true]);

    $('#low-power-toggle').click();
    await flush();
    expect(h.emitted).toContainEqual([EVENTS.lumoPowerRequest, { lowPower: false }]);
    expect(power()).toEqual(['已关闭', false]);
    // The pet page owns the record: asking does not write it.
    expect(JSON.parse(localStorage.getItem(POWER_KEY)).lowPower).toBe(true);

    $('#low-power-toggle').click(); // this request cannot be sent: the switch flips back
    await flush();
    expect(console.warn).toHaveBeenCalledWith('[settings] power request failed', 'bus down');
    expect(power()).toEqual(['已关闭', false]);

    for (const payload of [{ lowPower: 'yes' }, null, { key: 'lowPower', value: true }]) h.deliver(EVENTS.lumoPowerState, payload);
    expect(power()).toEqual(['已关闭', false]);
    h.deliver(EVENTS.lumoPowerState, { lowPower: true });
    expect(power()).toEqual(['已开启', true]);
    expect(toggles()).toHaveLength(3);
  });

  it('alerts with the error when quitting fails', async () => {
    await start({ [COMMANDS.quitApp]: new Error('磁盘已满') });
    $('#quit-lumo').click();
    await flush();
    expect(view.deps.alert).toHaveBeenCalledWith('退出前保存失败：磁盘已满');
  });
});

describe('reminders body', () => {
  const stored = () => JSON.parse(localStorage.getItem('lumo.reminders.v1'));

  it('deletes and adds in stored order, telling the pet page the whole list each time', async () => {
    const a = { id: 'r1', text: '喝水', at: Date.now() + 60_000, status: 'pending' };
    const b = { id: 'r2', text: '休息', at: Date.now() + 120_000, status: 'fired' };
    localStorage.setItem('lumo.reminders.v1', JSON.stringify([a, b, { ...a, id: 'r3' }]));
    const h = await start();
    $('[data-setting="reminders"]').click();
    expect([...document.querySelectorAll('.reminder-row strong')].map((e) => e.textContent)).toEqual(['喝水', '休息', '喝水']);

    document.querySelector('.reminder-delete[data-id="r1"]').click();
    await flush();
    expect(stored().map((r) => r.id)).toEqual(['r2', 'r3']);
    expect(h.emitted.at(-1)).toEqual([EVENTS.remindersChanged, stored()]);

    $('#add-reminder').click();
    expect(document.activeElement).toBe($('#reminder-text'));
    $('#reminder-save').click(); // empty text: nothing but the focus
    expect(stored()).toHaveLength(2);
    $('#reminder-text').value = '开会';
    $('#reminder-save').click();
    await flush();
    expect(stored().map((r) => r.text)).toEqual(['休息', '喝水', '开会']);
    expect($('#reminder-dialog').hidden).toBe(true);
    expect(h.emitted.at(-1)).toEqual([EVENTS.remindersChanged, stored()]);
  });

  it('closes only the dialog on back, and logs a failing notice', async () => {
    await start({ emitFails: (e) => e === EVENTS.remindersChanged });
    await view.openPrepared();
    $('[data-setting="reminders"]').click();
    $('#add-reminder').click();
    await view.back();
    expect($('#reminder-dialog').hidden).toBe(true);
    expect(view.shown).toBe(true);

    $('#add-reminder').click();
    $('#reminder-text').value = '拉伸';
    $('#reminder-save').click();
    await flush();
    expect(stored().map((r) => r.text)).toEqual(['拉伸']);
    expect(console.warn).toHaveBeenCalledWith('[settings] reminder event failed', 'bus down');
  });
});

describe('transition guard', () => {
  it('runs on the real timer functions, which refuse another `this`', async () => {
    vi.useRealTimers();
    const { TransitionGuard } = await import('./transition_guard.js');
    const strict = { setTimeout: globalThis.setTimeout, clearTimeout: globalThis.clearTimeout };
    // The browser's timers throw when called as another object's method.
    vi.spyOn(globalThis, 'setTimeout').mockImplementation(function (fn, ms) {
      if (this !== undefined && this !== globalThis) throw new TypeError('Illegal invocation');
      return strict.setTimeout.call(globalThis, fn, ms);
    });
    const guard = new TransitionGuard();
    expect(guard.take()).toBe(true);
    expect(guard.take()).toBe(false);
    guard.releaseLater();
    await new Promise((r) => strict.setTimeout.call(globalThis, r, 150));
    expect(guard.held).toBe(false);
  });
});
