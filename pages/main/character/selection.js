// The stored character choice ("lumo.character.v1").
import { DEFAULT_CHARACTER_ID, getProfile, isCharacterId } from '../../shared/characters.js';

export const SELECTION_KEY = 'lumo.character.v1';
export const SELECTION_UNREADABLE = '无法读取上次的角色选择，已尝试使用默认角色。';
export const SELECTION_UNVERIFIED = '角色选择写入校验失败';

/** The stored choice: {id, warning}; the default with a warning when the record is unusable. */
export function readSelection(storage) {
  const text = storage.getItem(SELECTION_KEY);
  if (text === null || text === undefined) return { id: DEFAULT_CHARACTER_ID, warning: '' };
  let record;
  try { record = JSON.parse(text); } catch { record = null; }
  if (!record || typeof record !== 'object' || record.schemaVersion !== 1 || !isCharacterId(record.selectedCharacterId)) {
    return { id: DEFAULT_CHARACTER_ID, warning: SELECTION_UNREADABLE };
  }
  return { id: record.selectedCharacterId, warning: '' };
}

/** Writes the choice and reads it back; throws when the id is unknown or the text differs. */
export function saveSelection(storage, id) {
  getProfile(id);
  const text = JSON.stringify({ schemaVersion: 1, selectedCharacterId: id });
  storage.setItem(SELECTION_KEY, text);
  if (storage.getItem(SELECTION_KEY) !== text) throw new Error(SELECTION_UNVERIFIED);
}
