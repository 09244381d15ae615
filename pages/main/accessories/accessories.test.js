import { afterEach, describe, expect, it, vi } from 'vitest';
import { getProfile } from '../../shared/characters.js';
import { toasts } from '../menus/toast.js';
import { Accessories, SAVE_FAILED } from './accessories.js';
import { AccessoryManager } from './accessory_manager.js';
import { NOT_A_MODEL } from './model_file.js';
import { builtIn } from './slots.js';
import { storeKey } from './store.js';
import { makePet, makeProp, memoryStorage } from './test_rig.js';

const runtimeOf = (id) => ({ profile: getProfile(id), root: makePet().root, accessories: null, realWorkActive: false });
const v2 = (records, extra = {}) => JSON.stringify({ schemaVersion: 2, legacyMigrated: false, records, ...extra });

function room(storage, runtime) {
  const sent = [];
  const accessories = new Accessories({
    running: () => runtime.current,
    session: { current: null },
    storage,
    listening: false,
    emit: (event, payload) => sent.push([event, payload]),
    createManager: () => new AccessoryManager({ loadUrl: async () => makeProp() }),
  });
  return { accessories, sent };
}

afterEach(() => { vi.restoreAllMocks(); toasts.length = 0; });

describe('mounting a character\'s accessories at start-up', () => {
  it('skips a slot the character has no mount for and saves that record back unchanged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const tail = { ...builtIn.hat(), id: 'bow', name: '蝴蝶结', slot: 'tail', enabled: true, extra: 1 };
    const storage = memoryStorage({ [storeKey('lumo02')]: v2([tail], { workSceneInstalled: true }) });
    const runtime = { current: runtimeOf('lumo02') };
    const { accessories } = room(storage, runtime);
    await accessories.mountStartup(runtime.current);
    expect(runtime.current.accessories.list()).toEqual([]);
    expect(warn.mock.calls[0][0]).toBe('[Lumo] 配饰「蝴蝶结」没能挂上，已跳过');
    expect(warn.mock.calls[0][1].message).toBe('[lumo02] 未配置 tail 挂点');
    expect(accessories.save()).toBe(true);
    expect(JSON.parse(storage.getItem(storeKey('lumo02')))).toEqual({
      schemaVersion: 2, legacyMigrated: false, records: [tail], workSceneInstalled: true,
    });
  });

  it('mounts the default hat disabled even when stored enabled', async () => {
    const storage = memoryStorage({ [storeKey('lumo01')]: v2([{ ...builtIn.hat(), enabled: true }]) });
    const runtime = { current: runtimeOf('lumo01') };
    const { accessories } = room(storage, runtime);
    await accessories.mountStartup(runtime.current);
    const [hat] = runtime.current.accessories.list();
    expect(hat.spec.enabled).toBe(false);
    expect(hat.prop.visible).toBe(false);
  });

  it('with a damaged store: says so, mounts nothing, never writes over it, and blocks the switch-time save', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const storage = memoryStorage({ [storeKey('lumo01')]: '{broken' });
    const runtime = { current: runtimeOf('lumo01') };
    const { accessories } = room(storage, runtime);
    await accessories.mountStartup(runtime.current);
    expect(toasts).toContainEqual({ text: '配饰存档未载入：[lumo01] 配饰存档损坏，已保留原数据', ms: 7000 });
    expect(accessories.save()).toBe(false);
    expect(() => accessories.saveOutgoing()).toThrow();
    expect(storage.getItem(storeKey('lumo01'))).toBe('{broken');
  });

  it('a refused storage write toasts the save failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const storage = memoryStorage();
    const runtime = { current: runtimeOf('lumo02') };
    const { accessories } = room(storage, runtime);
    await accessories.mountStartup(runtime.current);
    storage.setItem = () => { throw new Error('QuotaExceededError'); };
    expect(accessories.save()).toBe(false);
    expect(toasts.at(-1).text).toBe(SAVE_FAILED);
  });
});

describe('requests from the settings page', () => {
  async function started() {
    const storage = memoryStorage({ [storeKey('lumo01')]: v2([builtIn.hat(), builtIn.hoe()]) });
    const runtime = { current: runtimeOf('lumo01') };
    const r = room(storage, runtime);
    await r.accessories.mountStartup(runtime.current);
    return { ...r, storage, runtime };
  }

  it.each([
    ['the previous character', { characterId: 'lumo02', epoch: 0 }],
    ['an older epoch', { characterId: 'lumo01', epoch: 1 }],
  ])('a request made for %s only re-sends the state', async (_name, target) => {
    const { accessories, sent, storage } = await started();
    const before = storage.getItem(storeKey('lumo01'));
    accessories.onAction({ ...target, id: 'hoe_work', action: 'remove' });
    await accessories.onImport({ ...target, name: 'a.glb', data: 'data:,', slot: 'back' });
    expect(sent.map(([event]) => event)).toEqual(['accessories-state', 'accessories-state']);
    expect(sent[0][1]).toMatchObject({ characterId: 'lumo01', epoch: 0 });
    expect(storage.getItem(storeKey('lumo01'))).toBe(before);
    expect(accessories.currentSlot).toBe('head');
  });

  it('toggles and removes a mounted item, saves, and answers with the new state; an unknown id gets no answer', async () => {
    const { accessories, sent, storage } = await started();
    const me = { characterId: 'lumo01', epoch: 0 };
    accessories.onAction({ ...me, id: 'hat_default', action: 'toggle' });
    expect(sent.at(-1)[1].items).toEqual([
      { id: 'hat_default', name: '宽檐帽', slot: 'head', slotLabel: '头顶', enabled: true },
      { id: 'hoe_work', name: '锄头', slot: 'hand', slotLabel: '手部', enabled: true },
    ]);
    accessories.onAction({ ...me, id: 'hoe_work', action: 'remove' });
    accessories.onAction({ ...me, id: 'nothing', action: 'toggle' });
    expect(sent).toHaveLength(2);
    const saved = JSON.parse(storage.getItem(storeKey('lumo01')));
    expect(saved.records.map((r) => [r.id, r.enabled])).toEqual([['hat_default', true]]);
    expect(saved.legacyMigrated).toBe(true);
  });

  it('an import that is not a model file is reported back as an error', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { accessories, sent, storage, runtime } = await started();
    await accessories.onImport({ characterId: 'lumo01', epoch: 0, name: 'a.glb', data: 'data:model/gltf-binary;base64,aGVsbG8=', slot: 'back' });
    expect(sent.at(-1)).toEqual(['accessories-error', NOT_A_MODEL]);
    expect(accessories.currentSlot).toBe('back');
    expect(runtime.current.accessories.list().map((item) => item.spec.id)).toEqual(['hat_default', 'hoe_work']);
    expect(JSON.parse(storage.getItem(storeKey('lumo01'))).records).toHaveLength(2);
  });
});
