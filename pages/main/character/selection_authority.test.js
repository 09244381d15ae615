import { describe, expect, it } from 'vitest';
import { getProfile } from '../../shared/characters.js';
import { CharacterSwitcher, SAVE_OLD_ACCESSORIES_FAILED } from './character_switcher.js';
import {
  MSG_NOT_READY, MSG_SAVE_FAILED, MSG_SAVED, MSG_SWITCH_FAILED, MSG_UNSAVED, SelectionAuthority,
} from './selection_authority.js';
import { SELECTION_KEY } from './selection.js';

function memory() {
  const map = new Map();
  return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, v) };
}

// Runtimes whose initialisation the test releases by hand, to interleave switches.
function fakeRuntimes() {
  const made = [];
  const create = (profile) => {
    let release;
    let fail;
    const gate = new Promise((resolve, reject) => { release = resolve; fail = reject; });
    const r = { profile, disposed: false, synced: null, initialize: () => gate, dispose() { r.disposed = true; }, syncCompanion(s) { r.synced = s; }, release, fail };
    made.push(r);
    return r;
  };
  return { made, create };
}

function setup({ saveOutgoing } = {}) {
  const runtimes = fakeRuntimes();
  const running = runtimes.create(getProfile('lumo02'));
  const page = { running };
  const switcher = new CharacterSwitcher({
    running,
    createRuntime: runtimes.create,
    activate: (r) => r.syncCompanion({ id: 's' }),
    saveOutgoing,
    commit: (next) => { page.running = next; },
  });
  const storage = memory();
  const published = [];
  const authority = new SelectionAuthority({
    pendingId: 'lumo02', storage, notify: (s) => published.push(s), authorityId: 'a',
    switchCharacter: (id) => switcher.switchTo(id), runningId: () => page.running.profile.id,
  });
  return { runtimes, switcher, authority, storage, published, page };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('selection authority', () => {
  it('refuses to choose before ready, without publishing', async () => {
    const t = setup();
    await expect(t.authority.choose('lumo01')).rejects.toThrow(MSG_NOT_READY);
    expect(t.published).toEqual([]);
    expect(t.authority.snapshot()).toMatchObject({ revision: 0, currentId: null, pendingId: 'lumo02', message: '正在加载角色…' });
  });

  it('choosing the running character is unchanged, saves, and clears the pending id', async () => {
    const t = setup();
    t.authority.ready('');
    const result = await t.authority.choose('lumo02');
    expect(result).toEqual({ status: 'unchanged', id: 'lumo02' });
    expect(JSON.parse(t.storage.getItem(SELECTION_KEY))).toEqual({ schemaVersion: 1, selectedCharacterId: 'lumo02' });
    expect(t.published.at(-1)).toMatchObject({ revision: 3, currentId: 'lumo02', pendingId: null, unsaved: false, message: '' });
  });

  it('two quick choices: the first is superseded and publishes nothing, the second lands', async () => {
    const t = setup();
    t.authority.ready('');
    const first = t.authority.choose('lumo01');
    const [, oneRuntime] = t.runtimes.made;
    await tick();
    const second = t.authority.choose('lumo02');
    oneRuntime.release();
    expect(await first).toEqual({ status: 'superseded', id: 'lumo01' });
    expect(await second).toEqual({ status: 'unchanged', id: 'lumo02' });
    expect(oneRuntime.disposed).toBe(true);
    expect(t.published.map((s) => s.pendingId)).toEqual([null, 'lumo01', 'lumo02', null]);
    expect(t.published.at(-1).currentId).toBe('lumo02');
  });

  it('a switch that lands activates the session, disposes the old runtime and saves', async () => {
    const t = setup();
    t.authority.ready('');
    const pending = t.authority.choose('lumo01');
    await tick();
    t.runtimes.made[1].release();
    expect(await pending).toEqual({ status: 'switched', id: 'lumo01' });
    expect(t.runtimes.made[1].synced).toEqual({ id: 's' });
    expect(t.runtimes.made[0].disposed).toBe(true);
    expect(t.published.at(-1)).toMatchObject({ currentId: 'lumo01', failedId: null, pendingId: null });
    expect(JSON.parse(t.storage.getItem(SELECTION_KEY)).selectedCharacterId).toBe('lumo01');
  });

  it('a failing switch publishes the failed id and keeps the running character', async () => {
    const t = setup();
    t.authority.ready('');
    const pending = t.authority.choose('lumo01');
    await tick();
    t.runtimes.made[1].fail(new Error('[lumo01] boom'));
    await expect(pending).rejects.toThrow('[lumo01] boom');
    expect(t.runtimes.made[1].disposed).toBe(true);
    expect(t.published.at(-1)).toMatchObject({ currentId: 'lumo02', failedId: 'lumo01', pendingId: null, message: MSG_SWITCH_FAILED });
  });

  it('an unregistered id fails the choice with the failed id published', async () => {
    const t = setup();
    t.authority.ready('');
    await expect(t.authority.choose('lumo09')).rejects.toThrow('[lumo09] 角色未注册');
    expect(t.published.at(-1)).toMatchObject({ failedId: 'lumo09', message: MSG_SWITCH_FAILED });
  });

  it('refuses the switch when the outgoing accessories cannot be saved', async () => {
    const t = setup({ saveOutgoing: () => { throw new Error('disk'); } });
    t.authority.ready('');
    const pending = t.authority.choose('lumo01');
    await tick();
    t.runtimes.made[1].release();
    await expect(pending).rejects.toThrow(SAVE_OLD_ACCESSORIES_FAILED);
    expect(t.page.running.profile.id).toBe('lumo02');
    expect(t.runtimes.made[1].disposed).toBe(true);
  });

  it('marks an unverified save unsaved, and retry save publishes the outcome', async () => {
    const t = setup();
    t.authority.ready('');
    const setItem = t.storage.setItem;
    t.storage.setItem = () => {};
    await t.authority.choose('lumo02');
    expect(t.published.at(-1)).toMatchObject({ unsaved: true, message: MSG_UNSAVED });
    t.authority.retrySave();
    expect(t.published.at(-1)).toMatchObject({ unsaved: true, message: MSG_SAVE_FAILED });
    t.storage.setItem = setItem;
    t.authority.retrySave();
    expect(t.published.at(-1)).toMatchObject({ unsaved: false, message: MSG_SAVED });
  });

  it('allows a retry only while unavailable', () => {
    const t = setup();
    expect(t.authority.mayRetry()).toBe(false); // loading: a choice is pending
    t.authority.unavailable();
    expect(t.authority.mayRetry()).toBe(true);
    t.authority.ready('');
    expect(t.authority.mayRetry()).toBe(false);
  });

  it('a closed switcher refuses to switch', async () => {
    const t = setup();
    t.switcher.close();
    expect(t.runtimes.made[0].disposed).toBe(true);
    await expect(t.switcher.switchTo('lumo01')).rejects.toThrow('角色切换器已关闭');
  });
});
