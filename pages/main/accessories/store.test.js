import { describe, expect, it } from 'vitest';
import { builtIn, isValidRecord } from './slots.js';
import {
  LEGACY_DAMAGED, LEGACY_KEY, damagedText, readStore, recordsToSave, storeKey, verifyFailedText, writeStore,
} from './store.js';
import { memoryStorage } from './test_rig.js';

const stored = (storage, id) => JSON.parse(storage.getItem(storeKey(id)));
const ids = (records) => records.map((r) => r.id);
const rec = (fields) => ({ id: 'x', name: 'x', anchor: [0, 0, 0], widthRatio: 0.3, origin: 'file', ...fields });

describe('record validity', () => {
  it.each([
    ['a complete record', rec({}), true],
    ['a built-in record', builtIn.hoe(), true],
    ['id not text', rec({ id: 3 }), false],
    ['name missing', rec({ name: undefined }), false],
    ['anchor of two numbers', rec({ anchor: [0, 0] }), false],
    ['anchor not an array', rec({ anchor: '0,0,0' }), false],
    ['widthRatio as text', rec({ widthRatio: '0.3' }), false],
    ['unknown origin', rec({ origin: 'web' }), false],
    ['null', null, false],
  ])('%s', (_name, record, valid) => {
    expect(isValidRecord(record)).toBe(valid);
  });
});

describe('the lumo02 store and its work scene', () => {
  it('is created on first read holding only the work scene', () => {
    const storage = memoryStorage();
    const store = readStore(storage, 'lumo02');
    expect(ids(store.records)).toEqual(['lumo02_work_scene']);
    expect(stored(storage, 'lumo02')).toMatchObject({ schemaVersion: 2, legacyMigrated: false, workSceneInstalled: true });
  });

  it('adds the scene once to an older store, and never again after the user removed it', () => {
    const storage = memoryStorage({ [storeKey('lumo02')]: JSON.stringify({ schemaVersion: 2, legacyMigrated: false, records: [rec({ id: 'a' })] }) });
    expect(ids(readStore(storage, 'lumo02').records)).toEqual(['a', 'lumo02_work_scene']);
    writeStore(storage, 'lumo02', { legacyMigrated: false, records: [rec({ id: 'a' })], workSceneInstalled: true });
    expect(ids(readStore(storage, 'lumo02').records)).toEqual(['a']);
    expect(ids(stored(storage, 'lumo02').records)).toEqual(['a']);
  });
});

describe('migrating the old single list to lumo01', () => {
  const hoe = builtIn.hoe();
  it.each([
    ['no old list', undefined, ['hat_default', 'hoe_work', 'stone_work'], {}],
    ['an empty old list', [], ['hat_default', 'hoe_work', 'stone_work'], { stone_work: builtIn.stone() }],
    ['a hat of the user, tools missing', [rec({ id: 'cap' })], ['cap', 'hoe_work', 'stone_work'], {}],
    ['a hoe with the wrong mount mode, disabled',
      [{ ...hoe, mountMode: undefined, anchor: [9, 9, 9], enabled: false }], ['hoe_work', 'stone_work'],
      { hoe_work: { ...builtIn.hoe(), enabled: false } }],
    ['a current hoe kept as stored', [{ ...hoe, anchor: [1, 2, 3] }], ['hoe_work', 'stone_work'],
      { hoe_work: { ...hoe, anchor: [1, 2, 3] } }],
  ])('%s', (_name, legacy, expectedIds, expectedRecords) => {
    const storage = memoryStorage(legacy === undefined ? {} : { [LEGACY_KEY]: JSON.stringify(legacy) });
    const store = readStore(storage, 'lumo01');
    expect(ids(store.records)).toEqual(expectedIds);
    for (const [id, expected] of Object.entries(expectedRecords)) {
      expect(store.records.find((r) => r.id === id)).toEqual(expected);
    }
    expect(stored(storage, 'lumo01')).toEqual({ schemaVersion: 2, legacyMigrated: true, records: store.records });
    if (legacy !== undefined) expect(storage.getItem(LEGACY_KEY)).toBe(JSON.stringify(legacy));
  });

  it('gives the default hat disabled, and anchors are never shared with the built-ins', () => {
    const a = readStore(memoryStorage(), 'lumo01').records[0];
    expect(a).toMatchObject({ id: 'hat_default', enabled: false, widthRatio: 0.5, pitchDeg: -15 });
    a.anchor[0] = 5;
    expect(builtIn.hat().anchor[0]).toBe(-0.001);
  });
});

describe('a store that cannot be used is reported and left as it is', () => {
  it.each([
    ['unparsable v2', 'lumo01', { [storeKey('lumo01')]: '{oops' }, damagedText('lumo01')],
    ['wrong schema version', 'lumo02', { [storeKey('lumo02')]: JSON.stringify({ schemaVersion: 1, records: [] }) }, damagedText('lumo02')],
    ['an invalid record', 'lumo01', { [storeKey('lumo01')]: JSON.stringify({ schemaVersion: 2, records: [rec({ anchor: [0] })] }) }, damagedText('lumo01')],
    ['old list not an array', 'lumo01', { [LEGACY_KEY]: '{"id":"a"}' }, LEGACY_DAMAGED],
    ['old list with an invalid record', 'lumo01', { [LEGACY_KEY]: JSON.stringify([rec({ origin: 'x' })]) }, LEGACY_DAMAGED],
  ])('%s', (_name, id, entries, text) => {
    const storage = memoryStorage(entries);
    const before = new Map(storage.map);
    expect(() => readStore(storage, id)).toThrow(text);
    expect(storage.map).toEqual(before);
  });

  it('a write that does not read back the same fails verification', () => {
    const storage = memoryStorage();
    storage.setItem = (k, v) => storage.map.set(k, v.slice(0, -1));
    expect(() => writeStore(storage, 'lumo01', { records: [] })).toThrow(verifyFailedText('lumo01'));
  });
});

describe('the list to save', () => {
  it('rebuilds mounted specs in order with defaults, keeps imported bytes, then the failed records unchanged', () => {
    const previous = [rec({ id: 'acc_1', data: 'data:model/gltf-binary;base64,AAAA' })];
    const failed = [rec({ id: 'tail1', slot: 'tail', extra: 'kept' })];
    const specs = [
      { id: 'acc_1', name: 'cap', slot: 'face', origin: 'file', url: 'cap.glb', widthRatio: 0.2, anchor: [1, 2, 3], bone: 'DEF-head', enabled: true },
      { name: '', url: 'u.glb', widthRatio: 0.5, anchor: [0, 0, 0], enabled: false, mountMode: 'scene' },
    ];
    const records = recordsToSave(specs, previous, failed, () => 'acc_new');
    expect(records).toEqual([
      { id: 'acc_1', name: 'cap', slot: 'face', enabled: true, origin: 'file', url: 'cap.glb', data: previous[0].data,
        widthRatio: 0.2, anchor: [1, 2, 3], yawDeg: 0, pitchDeg: 0, rollDeg: 0 },
      { id: 'acc_new', name: '未命名', slot: 'head', enabled: false, origin: 'bundled', url: 'u.glb',
        widthRatio: 0.5, anchor: [0, 0, 0], yawDeg: 0, pitchDeg: 0, rollDeg: 0, mountMode: 'scene' },
      failed[0],
    ]);
    expect(records[0].anchor).not.toBe(specs[0].anchor);
  });
});
