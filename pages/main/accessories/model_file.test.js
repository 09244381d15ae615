import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccessoryManager } from './accessory_manager.js';
import { NOT_A_MODEL, TRIANGLE_LIMIT, UNREADABLE_MODEL } from './model_file.js';
import { glbBytes, makePet } from './test_rig.js';

const text = (s) => new TextEncoder().encode(s).buffer;
const spec = { id: 'acc_1', name: '导入', slot: 'head', bone: 'DEF-head', widthRatio: 0.25, anchor: [0, 0.6, 0], enabled: true };

function brokenGlb() {
  const bytes = new Uint8Array(glbBytes());
  bytes.set(new TextEncoder().encode('{{{{'), 20);
  return bytes.buffer;
}

afterEach(() => vi.restoreAllMocks());

describe('what a model file must be before it is mounted', () => {
  it.each([
    ['a text file', () => text('hello, not a model'), NOT_A_MODEL],
    ['an empty file', () => new ArrayBuffer(0), NOT_A_MODEL],
    ['a PNG', () => new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13]).buffer, NOT_A_MODEL],
    ['a GLB with a damaged JSON chunk', brokenGlb, UNREADABLE_MODEL],
    ['JSON that is not glTF', () => text('{"hello": 1}'), UNREADABLE_MODEL],
    ['a GLB with no meshes', () => glbBytes({ triangles: 0 }), '道具「导入」没有可测量的宽度'],
    [`${TRIANGLE_LIMIT} triangles, one mesh drawn by 500 nodes`, () => glbBytes({ triangles: 1000, nodes: 500 }),
      '模型有 500000 个三角面，超过 500000 个的上限，请减面后再导入'],
    ['499,000 triangles', () => glbBytes({ triangles: 1000, nodes: 499 }), null],
  ])('%s', async (_name, bytes, refusal) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const m = new AccessoryManager();
    const pet = makePet();
    m.init(pet.root);
    const added = m.add(spec, bytes());
    if (refusal) {
      await expect(added).rejects.toThrow(refusal);
      expect(m.list()).toEqual([]);
      expect(pet.head.children).toEqual([]);
    } else {
      expect((await added).parent).toBe(pet.head);
    }
  });
});
