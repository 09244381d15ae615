// Fixtures for the accessory tests: a small stand-in pet (a scaled root with a spine, head
// and right-hand bone, a body mesh 1 unit tall), props made of boxes, and a storage in memory.
import {
  AnimationClip, Bone, BoxGeometry, Group, Mesh, MeshBasicMaterial, VectorKeyframeTrack,
} from 'three';

export function makePet({ rootScale = 2, handScale = 1 } = {}) {
  const root = new Group();
  const body = new Mesh(new BoxGeometry(0.6, 1, 0.6), new MeshBasicMaterial());
  body.position.y = 0.5;
  root.add(body);
  const spine = new Bone();
  spine.name = 'DEF-spine002';
  spine.position.y = 0.4;
  const head = new Bone();
  head.name = 'DEF-head';
  head.position.y = 0.3;
  const hand = new Bone();
  hand.name = 'DEF-handR';
  hand.position.set(-0.2, 0, 0);
  hand.rotation.set(0.4, 0.9, -0.3);
  hand.scale.setScalar(handScale);
  spine.add(head, hand);
  root.add(spine);
  root.scale.setScalar(rootScale);
  root.updateMatrixWorld(true);
  return { root, spine, head, hand };
}

/** A loaded prop: a box of the given size, optionally with a clip keying its scale. */
export function makeProp({ width = 0.5, height = 0.2, depth = 0.4, clip = false, empty = false } = {}) {
  const scene = new Group();
  if (!empty) scene.add(new Mesh(new BoxGeometry(width, height, depth), new MeshBasicMaterial()));
  const animations = clip
    ? [new AnimationClip('pulse', 1, [new VectorKeyframeTrack('.scale', [0, 1], [1, 1, 1, 2, 2, 2])])]
    : [];
  return { scene, animations };
}

/** A local storage in memory, with its map for inspection. */
export function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

/**
 * A binary glTF file: one mesh of `triangles` separate triangles, drawn by `nodes` nodes
 * (each node draws the whole mesh again), or no mesh at all when `triangles` is 0.
 */
export function glbBytes({ triangles = 1, nodes = 1 } = {}) {
  const positions = new Float32Array(triangles * 9);
  for (let t = 0; t < triangles; t += 1) positions.set([t, 0, 0, t + 1, 0, 0, t, 1, 0.5], t * 9);
  const bin = new Uint8Array(positions.buffer);
  const json = triangles === 0
    ? { asset: { version: '2.0' }, scenes: [{ nodes: [0] }], scene: 0, nodes: [{ name: 'empty' }] }
    : {
      asset: { version: '2.0' },
      scene: 0,
      scenes: [{ nodes: Array.from({ length: nodes }, (_, i) => i) }],
      nodes: Array.from({ length: nodes }, (_, i) => ({ mesh: 0, translation: [0, i, 0] })),
      meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
      accessors: [{
        bufferView: 0, componentType: 5126, count: triangles * 3, type: 'VEC3',
        min: [0, 0, 0], max: [triangles, 1, 0.5],
      }],
      bufferViews: [{ buffer: 0, byteLength: bin.byteLength }],
      buffers: [{ byteLength: bin.byteLength }],
    };
  const pad = (bytes, fill) => {
    const out = new Uint8Array(Math.ceil(bytes.length / 4) * 4).fill(fill);
    out.set(bytes);
    return out;
  };
  const jsonChunk = pad(new TextEncoder().encode(JSON.stringify(json)), 0x20);
  const binChunk = triangles === 0 ? new Uint8Array(0) : pad(bin, 0);
  const total = 12 + 8 + jsonChunk.length + (binChunk.length ? 8 + binChunk.length : 0);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonChunk.length, true);
  view.setUint32(16, 0x4e4f534a, true);
  out.set(jsonChunk, 20);
  if (binChunk.length) {
    const at = 20 + jsonChunk.length;
    view.setUint32(at, binChunk.length, true);
    view.setUint32(at + 4, 0x004e4942, true);
    out.set(binChunk, at + 8);
  }
  return out.buffer;
}
