// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS } from '../../shared/commands.js';
import { Favourites, FAVORITES_KEY } from '../favourites.js';
import { LaunchRecords, RECENT_KEY, USE_COUNTS_KEY } from '../launch_records.js';
import { NameRecords } from '../pinyin/name_record.js';
import { SettingsView } from '../settings/settings_view.js';
import { SAVE_FAILED_TEXT } from './card_menu.js';
import { SearchPanel } from './search_panel.js';

const BODY = readFileSync(resolve(import.meta.dirname, '../search.html'), 'utf8').match(/<body>([\s\S]*)<\/body>/)[1];

const WEIXIN = { name: '微信', path: '/apps/wechat.desktop' };
const NOTES = { name: 'Notes', path: '/apps/notes.desktop' };

/** A core that answers from a table; each answer may be a value, an Error (rejects) or a function of the args. */
function fakeCore(answers) {
  const calls = [];
  const invoke = vi.fn(async (command, args = {}) => {
    calls.push([command, args]);
    const a = answers[command];
    const v = typeof a === 'function' ? a(args) : a;
    if (v instanceof Error) throw v.message;
    return v ?? null;
  });
  return { invoke, calls, count: (c) => calls.filter(([name]) => name === c).length };
}

let panel;
function start(answers = {}, storage = localStorage) {
  document.body.innerHTML = BODY;
  const core = fakeCore({ [COMMANDS.indexApps]: [WEIXIN, NOTES], ...answers });
  panel = new SearchPanel({
    document,
    invoke: core.invoke,
    hideWindow: vi.fn(async () => {}),
    records: new NameRecords(),
    launches: new LaunchRecords(localStorage),
    favourites: new Favourites(storage),
    settings: new SettingsView(),
  });
  return core;
}

const settle = () => new Promise((r) => setTimeout(r, 0));
async function type(text) {
  panel.input.value = text;
  panel.input.dispatchEvent(new Event('input'));
  await settle();
}
const tiles = () => [...document.querySelectorAll('#search-results .result')];
const names = () => tiles().map((t) => t.querySelector('.result-name').textContent);

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  panel?.dispose();
  vi.restoreAllMocks();
});

describe('search panel', () => {
  it('finds by initials, shows the notice on no match, and asks for a height only when it changes', async () => {
    const core = start();
    await panel.refreshIndex();
    expect(core.calls.filter(([c]) => c === COMMANDS.resizeSearch).map(([, a]) => a.height)).toEqual([86]);
    await type('wx');
    expect(names()).toEqual(['微信']);
    expect(tiles()[0].classList.contains('selected')).toBe(true);
    await type('wxx');
    expect(document.getElementById('search-results').hidden).toBe(true);
    expect(document.getElementById('search-empty').hidden).toBe(false);
    expect(document.getElementById('search-empty').textContent).toBe('没有匹配的应用');
    await type('wxxx');
    expect(core.calls.filter(([c]) => c === COMMANDS.resizeSearch).map(([, a]) => a.height)).toEqual([86, 180, 162]);
  });

  it('asks again after a failed resize', async () => {
    const core = start({ [COMMANDS.resizeSearch]: new Error('no window') });
    await settle();
    panel.render();
    await settle();
    panel.render();
    expect(core.count(COMMANDS.resizeSearch)).toBe(2);
  });

  it('asks for each icon once in the page life, failures included', async () => {
    const core = start({ [COMMANDS.appIcon]: ({ path }) => (path === WEIXIN.path ? 'data:image/png;base64,AA==' : new Error('x')) });
    await panel.refreshIndex();
    await type('e'); // matches both 微信 (we) and Notes
    await type('es');
    await type('e');
    expect(core.count(COMMANDS.appIcon)).toBe(2);
    expect(tiles().find((t) => t.title.startsWith('微信')).querySelector('img').getAttribute('src')).toBe('data:image/png;base64,AA==');
    expect(tiles().find((t) => t.title.startsWith('Notes')).querySelector('.result-icon').textContent).toBe('▣');
  });

  it('coalesces index refreshes and keeps the old list when one fails', async () => {
    let answer = [WEIXIN];
    const core = start({ [COMMANDS.indexApps]: () => answer });
    await Promise.all([panel.refreshIndex(), panel.refreshIndex()]);
    expect(core.count(COMMANDS.indexApps)).toBe(1);
    answer = new Error('scan failed');
    await panel.refreshIndex();
    await type('wx');
    expect(names()).toEqual(['微信']);
    expect(console.warn).toHaveBeenCalledWith('[search] index failed', 'scan failed');
    answer = [NOTES];
    await panel.refreshIndex(); // the next one tries again
    await type('no');
    expect(names()).toEqual(['Notes']);
  });

  it('prepares a new list\'s names while idle, keeps an unchanged list and takes a changed one', async () => {
    let answer = [WEIXIN, NOTES];
    start({ [COMMANDS.indexApps]: () => answer.map((a) => ({ ...a })) });
    await panel.refreshIndex();
    await vi.waitFor(() => expect(panel.records.size).toBe(2)); // nothing typed yet
    const first = panel.apps;
    await panel.refreshIndex();
    expect(panel.apps).toBe(first);
    answer = [WEIXIN, { name: 'Notes 2', path: NOTES.path }];
    await panel.refreshIndex();
    await type('notes');
    expect(names()).toEqual(['Notes 2']);
  });

  it('launches the selected tile with Enter, records it and closes', async () => {
    const core = start();
    await panel.refreshIndex();
    await type('wx');
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(core.calls.find(([c]) => c === COMMANDS.launchApp)[1]).toEqual({ path: WEIXIN.path });
    expect(JSON.parse(localStorage.getItem(RECENT_KEY))).toEqual([WEIXIN.path]);
    expect(JSON.parse(localStorage.getItem(USE_COUNTS_KEY))).toEqual({ [WEIXIN.path]: 1 });
    expect(panel.input.value).toBe('');
    expect(core.count(COMMANDS.closeCommand)).toBe(1);
    expect(names()).toEqual(['微信']); // the recent view
  });

  it('keeps the query, the selection and the window when a launch fails', async () => {
    const core = start({ [COMMANDS.launchApp]: new Error('no shell') });
    await panel.refreshIndex();
    await type('e');
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(panel.input.value).toBe('e');
    expect(panel.selected).toBe(1);
    expect(core.count(COMMANDS.closeCommand)).toBe(0);
    expect(localStorage.getItem(RECENT_KEY)).toBeNull();
  });

  it('hides the window itself when close_command fails, and Escape goes no further', async () => {
    const core = start({ [COMMANDS.closeCommand]: new Error('gone') });
    const other = vi.fn();
    panel.input.addEventListener('keydown', other);
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, repeat: true }));
    await settle();
    expect(other).not.toHaveBeenCalled();
    expect(core.count(COMMANDS.closeCommand)).toBe(1);
    expect(panel.hideWindow).toHaveBeenCalledTimes(1);
  });

  it('closes on an Escape the web view marks as a repeat when no press came just before', async () => {
    const core = start();
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, repeat: true }));
    await settle();
    expect(core.count(COMMANDS.closeCommand)).toBe(1);
  });

  it('closes the window even when the settings view fails on its way out', async () => {
    const core = start();
    vi.spyOn(panel.settings, 'beforeWindowClose').mockImplementation(() => { throw new Error('reset failed'); });
    await panel.close();
    expect(core.count(COMMANDS.closeCommand)).toBe(1);
  });

  it.each([
    ['losing the focus while on screen closes', [], 1],
    ['hidden and shown again within the grace, before X hands back the focus, stays open', ['hidden', 'visible'], 0],
    ['focused again within the grace stays open', ['focus'], 0],
  ])('focus loss: %s', async (_, after, closes) => {
    const core = start();
    let visibility = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    window.dispatchEvent(new Event('blur'));
    for (const step of after) {
      if (step === 'focus') window.dispatchEvent(new Event('focus'));
      else {
        visibility = step;
        document.dispatchEvent(new Event('visibilitychange'));
      }
    }
    await new Promise((r) => setTimeout(r, 150));
    expect(core.count(COMMANDS.closeCommand)).toBe(closes);
  });

  it('escapes names and shows paths only for names that appear twice', async () => {
    const evil = { name: '<img src=x onerror=alert(1)>"\'&', path: '/a/<b>.desktop' };
    start({ [COMMANDS.indexApps]: [evil, { name: 'Twin', path: '/a/twin1' }, { name: 'Twin', path: '/a/twin2' }] });
    await panel.refreshIndex();
    await type('img');
    expect(document.querySelector('#search-results img')).toBeNull();
    expect(names()).toEqual([evil.name]);
    expect(tiles()[0].title).toBe(`${evil.name}\n${evil.path}`);
    expect(tiles()[0].querySelector('.result-path')).toBeNull();
    await type('twin');
    expect(tiles().map((t) => t.querySelector('.result-path').textContent)).toEqual(['/a/twin1', '/a/twin2']);
  });
});

describe('favourites through the card menu', () => {
  const rightClick = (el) => el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
  const menuButton = () => document.getElementById('pin-app');

  it('adds a result, shows it as already added, and removes it from the favourites row', async () => {
    start();
    await panel.refreshIndex();
    await type('wx');
    rightClick(tiles()[0]);
    expect(menuButton().textContent).toBe('添加为常用');
    menuButton().click();
    expect(JSON.parse(localStorage.getItem(FAVORITES_KEY))).toEqual([WEIXIN]);
    expect(document.getElementById('card-menu').hidden).toBe(true);
    const fav = document.querySelector('#favorites .favorite');
    expect(fav.getAttribute('aria-label')).toBe('微信');

    rightClick(tiles()[0]);
    expect([menuButton().textContent, menuButton().disabled]).toEqual(['已添加为常用', true]);
    rightClick(fav);
    expect(menuButton().textContent).toBe('取消常用');
    menuButton().click();
    expect(JSON.parse(localStorage.getItem(FAVORITES_KEY))).toEqual([]);
    expect(document.getElementById('favorites').hidden).toBe(true);
  });

  it('keeps the menu open with the old list when saving fails', async () => {
    const full = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    start({}, full);
    await panel.refreshIndex();
    await type('wx');
    rightClick(tiles()[0]);
    menuButton().click();
    expect(menuButton().textContent).toBe(SAVE_FAILED_TEXT);
    expect(document.getElementById('card-menu').hidden).toBe(false);
    expect(document.getElementById('favorites').hidden).toBe(true);
    expect(console.warn).toHaveBeenCalledWith('[search] saving favorites failed', expect.anything());
  });

  it('holds the tiles\' tooltips back while the menu is open, tiles drawn meanwhile included', async () => {
    localStorage.setItem(FAVORITES_KEY, JSON.stringify([NOTES]));
    start();
    await panel.refreshIndex();
    await type('e');
    const titles = () => [...document.querySelectorAll('.result, .favorite')].map((t) => t.getAttribute('title'));
    const shown = titles();
    expect(shown).toEqual(['Notes\n/apps/notes.desktop', '微信\n/apps/wechat.desktop', 'Notes']);
    rightClick(tiles()[1]);
    expect(titles()).toEqual([null, null, null]);
    panel.apps = [NOTES, WEIXIN]; // an index refresh redraws the tiles under the open menu
    panel.render();
    expect(titles()).toEqual([null, null, null]);
    document.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })); // a press elsewhere closes it
    expect(titles()).toEqual(shown);
    rightClick(tiles()[0]);
    await type('es'); // so does typing
    expect(titles()).toEqual(['Notes\n/apps/notes.desktop', 'Notes']);
  });

  it('launches a favourite that is no longer indexed', async () => {
    const gone = { name: 'Gone', path: '/apps/gone.desktop' };
    localStorage.setItem(FAVORITES_KEY, JSON.stringify([gone, { name: 5, path: '/bad' }]));
    const core = start();
    await panel.refreshIndex();
    const favs = document.querySelectorAll('#favorites .favorite');
    expect(favs).toHaveLength(1);
    favs[0].click();
    await settle();
    expect(core.calls.find(([c]) => c === COMMANDS.launchApp)[1]).toEqual({ path: gone.path });
  });

  it('redraws only the tiles that change, and the selection and extra tiles follow', async () => {
    const apps = ['Tool a', 'Tool b', 'Tool b', 'Toolbox'].map((name, i) => ({ name, path: `/apps/${i}.desktop` }));
    start({ [COMMANDS.indexApps]: apps });
    await panel.refreshIndex();
    await type('to');
    const before = tiles();
    expect(names()).toEqual(['Tool a', 'Tool b', 'Tool b', 'Toolbox']);
    panel.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    expect(tiles().map((t) => t.classList.contains('selected'))).toEqual([false, true, false, false]);
    await type('too');
    expect(tiles()).toEqual(before);
    expect(tiles().every((t, i) => t === before[i])).toBe(true);
    expect(tiles().map((t) => t.classList.contains('selected'))).toEqual([true, false, false, false]);
    await type('toolb');
    expect(names()).toEqual(['Toolbox']);
    expect(tiles()[0]).not.toBe(before[0]);
    expect(tiles()[0].classList.contains('selected')).toBe(true);
    expect(tiles()[0].querySelector('.result-path')).toBeNull();
    await type('tool b');
    expect(names()).toEqual(['Tool b', 'Tool b']);
    expect(tiles().map((t) => t.querySelector('.result-path')?.textContent)).toEqual(['/apps/1.desktop', '/apps/2.desktop']);
    expect(tiles().map((t) => t.dataset.index)).toEqual(['0', '1']);
  });

  it('a tile whose place is taken by another program gets none of the old one\'s icon or launch', async () => {
    const apps = [{ name: 'Tool a', path: '/apps/a.desktop' }, { name: 'Tool b', path: '/apps/b.desktop' }];
    const answers = {};
    const core = start({
      [COMMANDS.indexApps]: apps,
      [COMMANDS.appIcon]: ({ path }) => new Promise((resolve) => { answers[path] = resolve; }),
    });
    await panel.refreshIndex();
    await type('tool');
    const first = tiles()[0];
    await type('tool b'); // Tool b moves into the first place while Tool a's icon is still coming
    expect(tiles()[0]).not.toBe(first);
    answers['/apps/a.desktop']('data:image/png;base64,QQ==');
    await settle();
    expect(tiles()[0].querySelector('.result-icon').textContent).toBe('▣');
    answers['/apps/b.desktop']('data:image/png;base64,Qg==');
    await settle();
    expect(tiles()[0].querySelector('img').getAttribute('src')).toBe('data:image/png;base64,Qg==');
    await type('tool'); // Tool a is back in its place, drawn with its icon at once
    expect(tiles()[0].querySelector('img').getAttribute('src')).toBe('data:image/png;base64,QQ==');
    expect(tiles()[1].querySelector('img').getAttribute('src')).toBe('data:image/png;base64,Qg==');
    tiles()[1].click();
    await settle();
    expect(core.calls.find(([c]) => c === COMMANDS.launchApp)[1]).toEqual({ path: '/apps/b.desktop' });
  });
});
