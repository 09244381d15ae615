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
