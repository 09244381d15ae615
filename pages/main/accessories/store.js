// The per-character accessory store in local storage: reading with its validity check,
// the one-time migration of the old single list, the work scene installed once, and
// writes that are read back before they count.
import { WORK_SCENE_ID, builtIn, isValidRecord } from './slots.js';

export const LEGACY_KEY = 'lumo.accessories.v1';
export const LEGACY_CHARACTER_ID = 'lumo01';
export const WORK_SCENE_CHARACTER_ID = 'lumo02';

export const storeKey = (characterId) => `lumo.accessories.v2.${characterId}`;
export const damagedText = (characterId) => `[${characterId}] 配饰存档损坏，已保留原数据`;
export const LEGACY_DAMAGED = '旧配饰存档损坏，迁移已停止，原数据保留';
export const verifyFailedText = (characterId) => `[${characterId}] 配饰存档写入校验失败`;

function parse(text) {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

const validList = (list) => Array.isArray(list) && list.every(isValidRecord);

/** Writes the store of `characterId` and reads it back; throws when the text differs. */
export function writeStore(storage, characterId, store) {
  const text = JSON.stringify({
    schemaVersion: 2,
    legacyMigrated: Boolean(store.legacyMigrated),
    records: store.records,
    ...(store.workSceneInstalled === undefined ? {} : { workSceneInstalled: Boolean(store.workSceneInstalled) }),
  });
  const key = storeKey(characterId);
  storage.setItem(key, text);
  if (storage.getItem(key) !== text) throw new Error(verifyFailedText(characterId));
}

/** Appends the work scene once per store; a scene the user removed later stays removed. */
export function ensureWorkScene(storage, characterId, store) {
  if (store.workSceneInstalled === true) return store;
  const records = store.records.some((r) => r.id === WORK_SCENE_ID) ? store.records : [...store.records, builtIn.workScene()];
  const next = { ...store, records, workSceneInstalled: true };
  writeStore(storage, characterId, next);
  return next;
}

/** The old list brought up to date: the default hat for an empty list, then the current work tools. */
export function legacyDefaults(list) {
  const records = list.length === 0 ? [builtIn.hat()] : list.map((r) => ({ ...r, anchor: [...r.anchor] }));
  for (const [make, mountMode] of [[builtIn.hoe, 'bone-origin'], [builtIn.stone, 'scene']]) {
    const fresh = make();
    const i = records.findIndex((r) => r.id === fresh.id);
    if (i < 0) records.push(fresh);
    else if (records[i].mountMode !== mountMode) records[i] = { ...fresh, enabled: records[i].enabled !== false };
  }
  return records;
}

/**
 * The stored state of a character's accessories: {records, legacyMigrated,
 * workSceneInstalled}. Creates or migrates the store when there is none; throws with
 * the user-facing text when what is stored cannot be used (and leaves it untouched).
 */
export function readStore(storage, characterId) {
  const text = storage.getItem(storeKey(characterId));
  if (text !== null) {
    const parsed = parse(text);
    const value = parsed.ok ? parsed.value : null;
    if (!value || typeof value !== 'object' || value.schemaVersion !== 2 || !validList(value.records)) {
      throw new Error(damagedText(characterId));
    }
    const store = {
      records: value.records,
      legacyMigrated: value.legacyMigrated === true,
      workSceneInstalled: typeof value.workSceneInstalled === 'boolean' ? value.workSceneInstalled : undefined,
    };
    return characterId === WORK_SCENE_CHARACTER_ID ? ensureWorkScene(storage, characterId, store) : store;
  }
  if (characterId === WORK_SCENE_CHARACTER_ID) {
    return ensureWorkScene(storage, characterId, { records: [], legacyMigrated: false });
  }
  const legacyText = storage.getItem(LEGACY_KEY);
  let list = [];
  if (legacyText !== null) {
    const parsed = parse(legacyText);
    if (!parsed.ok || !validList(parsed.value)) throw new Error(LEGACY_DAMAGED);
    list = parsed.value;
  }
  const store = { records: legacyDefaults(list), legacyMigrated: true };
  writeStore(storage, characterId, store);
  return store;
}

/**
 * The list to save: the mounted items in order, each rebuilt from its placement spec
 * (the imported bytes taken from the previous record of that id), then the records
 * that did not mount, unchanged.
 */
export function recordsToSave(specs, previous, failed, newId) {
  const byId = new Map(previous.map((r) => [r.id, r]));
  const records = specs.map((spec) => {
    const id = typeof spec.id === 'string' && spec.id ? spec.id : newId();
    const record = {
      id,
      name: typeof spec.name === 'string' && spec.name ? spec.name : '未命名',
      slot: spec.slot ?? 'head',
      enabled: spec.enabled !== false,
      origin: spec.origin ?? 'bundled',
      url: spec.url,
    };
    const data = byId.get(id)?.data;
    if (data !== undefined) record.data = data;
    record.widthRatio = spec.widthRatio;
    if (spec.sourceScale !== undefined) record.sourceScale = spec.sourceScale;
    record.anchor = [...spec.anchor];
    record.yawDeg = spec.yawDeg ?? 0;
    record.pitchDeg = spec.pitchDeg ?? 0;
    record.rollDeg = spec.rollDeg ?? 0;
    if (spec.activityOnly !== undefined) record.activityOnly = spec.activityOnly;
    if (spec.mountMode !== undefined) record.mountMode = spec.mountMode;
    return record;
  });
  return [...records, ...failed];
}

