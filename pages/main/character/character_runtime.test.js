// The character runtime on the shipped models, parsed in Node. Images stand in as
// textures of their real size (Node has no image decoder).
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LoadingManager, Texture, Vector3 } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { describe, expect, it } from 'vitest';
import { faceTextureList, getProfile } from '../../shared/characters.js';
import { normalizeNodeName } from '../../shared/node_names.js';
import { validateExpressionFile } from '../face/expression_data.js';
import { CharacterRuntime } from './character_runtime.js';

globalThis.self ??= globalThis; // the glTF loader reads self.URL

const ASSETS = resolve(dirname(fileURLToPath(import.meta.url)), '../../../assets');

function pngTexture(file) {
  const b = readFileSync(file);
  const t = new Texture();
  t.image = { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
  return t;
}

async function assetsFor(id, { dropPatch = null } = {}) {
  const profile = getProfile(id);
  const manager = new LoadingManager();
  manager.addHandler(/\.png$/i, { load: (url, onLoad) => onLoad(pngTexture(decodeURIComponent(url))) });
  const bytes = readFileSync(join(ASSETS, profile.modelUrl));
  const gltf = await new GLTFLoader(manager).parseAsync(
    bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), dirname(join(ASSETS, profile.modelUrl)) + '/');
  if (dropPatch) gltf.scene.getObjectByName(normalizeNodeName(dropPatch)).removeFromParent();
  const expressions = validateExpressionFile(profile, JSON.parse(readFileSync(join(ASSETS, profile.expressionsUrl), 'utf8')));
  const textures = new Map(faceTextureList(profile).map((p) => [p, pngTexture(join(ASSETS, p))]));
  const state = { disposed: 0 };
  return { profile, gltf, expressions, textures, dispose: () => { state.disposed += 1; }, state };
}

const loaded = {};
const assets = async (id) => (loaded[id] ??= await assetsFor(id));

describe.each(['lumo01', 'lumo02'])('%s runtime', (id) => {
  it('scales the model to the target height with its box centre at the origin, and makes one action per role', async () => {
    const a = await assets(id);
    const runtime = new CharacterRuntime(getProfile(id), { loadAssets: async () => a });
    await runtime.initialize();
    const size = runtime.displayBounds.getSize(new Vector3());
    const centre = runtime.displayBounds.getCenter(new Vector3());
    expect(size.y).toBeCloseTo(2.35, 6);
    expect(centre.length()).toBeLessThan(1e-6);
    const a2 = getProfile(id).animations;
    expect(Object.fromEntries(Object.entries(runtime.actions).map(([role, action]) => [role, action.getClip().name]))).toEqual({
      idle: a2.idle, click: a2.click, work: a2.work.clip, companion: a2.companionPlaceholder, sleep: a2.sleep ?? a2.companionPlaceholder,
    });
    expect(runtime.actions.sleep.getClip()).not.toBe(runtime.actions.companion.getClip());
    expect(runtime.behaviour.active).toBe(runtime.actions.idle);

    const patches = [];
    runtime.root.traverse((o) => { if (o.renderOrder === 2) patches.push(o.material.name); });
    expect(patches.sort()).toEqual(['Lumo_Eye_Runtime_0', 'Lumo_Eye_Runtime_1', 'Lumo_Mouth_Runtime']);

    const keys = runtime.materials.map((m) => m.customProgramCacheKey());
    if (id === 'lumo01') {
      expect(keys).toEqual(expect.arrayContaining(['lumo-color-v3-body-eight-weights', 'lumo-color-v3-purple-eight-weights']));
    } else {
      expect(keys.some((k) => k.startsWith('lumo-color'))).toBe(false);
    }
    await expect(runtime.initialize()).rejects.toThrow('角色实例不可重复初始化；请创建新实例');

    runtime.dispose();
    expect(runtime.root).toBeNull();
    expect(a.state.disposed).toBe(1);
    let restored = 0;
    a.gltf.scene.traverse((o) => { if (o.isMesh && o.material.name.includes('Runtime')) restored -= 1; if (o.renderOrder === 2) restored -= 1; });
    expect(restored).toBe(0);
  });
});

describe('runtime failures', () => {
  it('skins lumo01 through all eight influences: in the rest pose every vertex stays where it was bound', async () => {
    const a = await assetsFor('lumo01');
    const runtime = new CharacterRuntime(getProfile('lumo01'), { loadAssets: async () => a });
    await runtime.initialize();
    const bodies = [];
    runtime.root.traverse((o) => { if (o.isSkinnedMesh && o.geometry.attributes.joints_1) bodies.push(o); });
    const skinned = new Vector3();
    const bound = new Vector3();
    let worst = 0;
    let withSecond = 0;
    for (const body of bodies) {
      const { position, weights_1: second } = body.geometry.attributes;
      for (let i = 0; i < position.count; i += 1) {
        if (second.getX(i) + second.getY(i) + second.getZ(i) + second.getW(i) > 0) withSecond += 1;
        body.getVertexPosition(i, skinned);
        worst = Math.max(worst, skinned.distanceTo(bound.fromBufferAttribute(position, i)));
      }
    }
    expect(withSecond).toBeGreaterThan(0);
    expect(worst).toBeLessThan(1e-4);
    runtime.dispose();
  });

  it('fails attachment with two face patches, and disposes itself', async () => {
    const a = await assetsFor('lumo02', { dropPatch: 'Lumo_Eye_Expression.R' });
    const runtime = new CharacterRuntime(getProfile('lumo02'), { loadAssets: async () => a });
    await expect(runtime.initialize()).rejects.toThrow('表情网格数量异常：2');
    expect(runtime.disposed).toBe(true);
    expect(a.state.disposed).toBe(1);
  });

  it('is cancelled when disposed while loading, and releases the late assets', async () => {
    const a = await assets('lumo02');
    let release;
    const runtime = new CharacterRuntime(getProfile('lumo02'), { loadAssets: () => new Promise((r) => { release = r; }) });
    const pending = runtime.initialize();
    runtime.dispose();
    const before = a.state.disposed;
    release(a);
    await expect(pending).rejects.toThrow('角色实例已取消');
    expect(a.state.disposed).toBe(before + 1);
  });
});
