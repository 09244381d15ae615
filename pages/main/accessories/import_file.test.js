import { describe, expect, it } from 'vitest';
import { importName, importedRecord, newAccessoryId, sizeRefusal } from './import_file.js';

describe('importing a model file', () => {
  it.each([
    ['hat.GLTF', 'hat'],
    ['Hat.glb', 'Hat'],
    ['.glb', '新配饰'],
    ['scarf.glb.glb', 'scarf.glb'],
    ['notes.txt', 'notes.txt'],
  ])('%s is named %s', (file, name) => {
    expect(importName(file)).toBe(name);
  });

  it.each([
    [4194304, null],
    [4194305, '文件 4.0 MB，超过 4 MB 上限'],
    [6 * 1024 * 1024, '文件 6.0 MB，超过 4 MB 上限'],
  ])('%i bytes: %s', (size, refusal) => {
    expect(sizeRefusal(size)).toBe(refusal);
  });

  it('makes an enabled file record at the slot default with an acc_ id', () => {
    expect(newAccessoryId(1_700_000_000_000, 0.9999)).toBe(`acc_${(1_700_000_000_000).toString(36)}zz`);
    expect(newAccessoryId(35, 0)).toBe('acc_z0');
    const record = importedRecord({ fileName: 'bow.glb', slot: 'tail', dataUrl: 'data:,', id: 'acc_1' });
    expect(record).toEqual({
      id: 'acc_1', name: 'bow', slot: 'tail', enabled: true, origin: 'file', url: 'bow.glb', data: 'data:,',
      widthRatio: 0.25, anchor: [0, 0.183, -0.306], yawDeg: 0, pitchDeg: 0, rollDeg: 0,
    });
  });
});
