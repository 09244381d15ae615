import { describe, expect, it } from 'vitest';
import { readSelection, saveSelection, SELECTION_KEY, SELECTION_UNREADABLE } from './selection.js';

const storage = (text) => {
  const map = new Map(text === undefined ? [] : [[SELECTION_KEY, text]]);
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, v), map };
};

describe('reading the selection', () => {
  it.each([
    ['no record', undefined, 'lumo02', ''],
    ['lumo01', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo01' }), 'lumo01', ''],
    ['lumo02', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo02' }), 'lumo02', ''],
    ['unparsable JSON', '{', 'lumo02', SELECTION_UNREADABLE],
    ['schemaVersion 2', JSON.stringify({ schemaVersion: 2, selectedCharacterId: 'lumo01' }), 'lumo02', SELECTION_UNREADABLE],
    ['a numeric id', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 1 }), 'lumo02', SELECTION_UNREADABLE],
    ['a retired character', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo00' }), 'lumo02', SELECTION_UNREADABLE],
    ['an inherited key', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'constructor' }), 'lumo02', SELECTION_UNREADABLE],
    ['JSON null', 'null', 'lumo02', SELECTION_UNREADABLE],
  ])('%s', (_, text, id, warning) => {
    expect(readSelection(storage(text))).toEqual({ id, warning });
  });
});

describe('saving the selection', () => {
  it('writes the record', () => {
    const s = storage();
    saveSelection(s, 'lumo01');
    expect(readSelection(s)).toEqual({ id: 'lumo01', warning: '' });
  });

  it('refuses unknown ids and unverified writes', () => {
    expect(() => saveSelection(storage(), 'lumo09')).toThrow('[lumo09] 角色未注册');
    const s = storage();
    s.setItem = () => {};
    expect(() => saveSelection(s, 'lumo01')).toThrow('角色选择写入校验失败');
  });
});
