import {
  BackSide, Bone, CylinderGeometry, DoubleSide, Float32BufferAttribute, FrontSide, MeshBasicMaterial, PerspectiveCamera,
  Raycaster, Skeleton, SkinnedMesh, Uint16BufferAttribute, Vector2,
} from 'three';
import { describe, expect, it } from 'vitest';
import { enableEightWeights } from '../character/eight_weights.js';
import { canCastPosed, castPosed } from './posed_cast.js';

// A bent arm: a 2-unit cylinder skinned to a lower and an upper bone (blended over its
// middle), the upper bone turned far to the side, the whole mesh moved and turned.
// Optionally a third bone carries a second weight set that pulls the top further.
function arm({ side = DoubleSide, nonIndexed = false, eight = false, bend = 0.9 } = {}) {
  let geometry = new CylinderGeometry(0.3, 0.3, 2, 12, 10, true);
  const position = geometry.attributes.position;
  const joints = []; const weights = []; const joints1 = []; const weights1 = [];
  for (let i = 0; i < position.count; i += 1) {
    const t = Math.min(1, Math.max(0, (position.getY(i) + 0.4) / 0.8)); // 0 below -0.4, 1 above 0.4
    joints.push(0, 1, 0, 0);
    weights.push(1 - t, t, 0, 0);
    joints1.push(2, 0, 0, 0);
    weights1.push(position.getY(i) > 0.6 ? 0.5 : 0, 0, 0, 0);
  }
  geometry.setAttribute('skinIndex', new Uint16BufferAttribute(joints, 4));
  geometry.setAttribute('skinWeight', new Float32BufferAttribute(weights, 4));
  if (eight) {
    geometry.setAttribute('joints_1', new Uint16BufferAttribute(joints1, 4));
    geometry.setAttribute('weights_1', new Float32BufferAttribute(weights1, 4));
  }
  if (nonIndexed) geometry = geometry.toNonIndexed();
  const lower = new Bone(); lower.position.y = -1;
  const upper = new Bone(); upper.position.y = 1; lower.add(upper);
  const tip = new Bone(); tip.position.y = 0.8; upper.add(tip);
  const mesh = new SkinnedMesh(geometry, new MeshBasicMaterial({ side }));
  mesh.add(lower);
  mesh.bind(new Skeleton([lower, upper, tip]));
  if (eight) enableEightWeights(mesh);
  mesh.position.set(0.3, -0.2, 0);
  mesh.rotation.set(0.2, 0.5, 0);
  upper.rotation.z = bend;
  tip.position.x = eight ? 0.8 : 0;
  mesh.updateMatrixWorld(true);
  return mesh;
}

const camera = new PerspectiveCamera(40, 1, 0.1, 100);
camera.position.set(0, 0, 6);
camera.updateMatrixWorld(true);

// Every 24 px of the middle of a 600 × 600 view, where the arm is: three's own cast
// (bounds redone in the current pose) against the posed cast.
function answers(mesh) {
  const raycaster = new Raycaster();
  const ndc = new Vector2();
  const three = []; const posed = [];
  for (let y = 60; y < 540; y += 24) {
    for (let x = 150; x < 450; x += 24) {
      raycaster.setFromCamera(ndc.set((x / 600) * 2 - 1, -(y / 600) * 2 + 1), camera);
      mesh.boundingSphere = null;
      three.push(raycaster.intersectObject(mesh, false).length > 0);
      posed.push(castPosed(mesh, raycaster.ray));
    }
  }
  return { three, posed };
}

describe('castPosed', () => {
  it.each([
    ['double-sided', {}],
    ['front faces only', { side: FrontSide }],
    ['back faces only', { side: BackSide }],
    ['not indexed', { nonIndexed: true }],
    ['eight influences', { eight: true }],
    ['straight', { bend: 0 }],
  ])('answers as three does, point for point: %s', (_, options) => {
    const { three, posed } = answers(arm(options));
    expect(three.filter(Boolean).length).toBeGreaterThan(20);
    expect(posed).toEqual(three);
  }, 20000);

  it('follows the pose, not the bind pose', () => {
    const bent = answers(arm()).posed;
    const straight = answers(arm({ bend: 0 })).posed;
    expect(bent.filter((hit, i) => hit !== straight[i]).length).toBeGreaterThan(10);
  }, 20000);

  it('casts only the draw range', () => {
    const mesh = arm();
    mesh.geometry.setDrawRange(0, 0);
    expect(answers(mesh).posed.some(Boolean)).toBe(false);
  });

  it('leaves meshes with several materials or morph targets to three', () => {
    const multi = arm();
    multi.material = [multi.material, multi.material];
    const morphed = arm();
    morphed.geometry.morphAttributes.position = [morphed.geometry.attributes.position.clone()];
    expect([canCastPosed(arm()), canCastPosed(multi), canCastPosed(morphed)]).toEqual([true, false, false]);
  });
});
