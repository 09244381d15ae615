// Plays every clip of both cats in Node (three's loader and mixer, frame by frame
// at 24 fps) and checks that the arms never reach into the head: the elbow and
// wrist joints stay outside a sphere at the middle of the head, and no skinned
// arm vertex enters the head's bounding volume.
import { describe, it, expect, beforeAll } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { AnimationMixer, LoadingManager, Matrix4, Texture, Vector3 } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

globalThis.self ??= globalThis; // the glTF loader reads self.URL

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../assets');
const MODELS = { lumo01: 'characters/lumo01/Lumo_GameRig.glb', lumo02: 'characters/lumo02/Lumo_GameRig.glb' };
const ARM_BONES = /^DEF-(upper_arm|forearm|hand)[LR]$/;
const JOINT_BONES = /^DEF-(forearm|hand)[LR]$/;
const STEP = 1 / 24;

async function load(rel) {
  const manager = new LoadingManager();
  // Node has no image decoder; textures play no part here.
  manager.addHandler(/\.png$/i, { load: (_url, onLoad) => { const t = new Texture(); t.image = { width: 1, height: 1 }; onLoad(t); } });
  const abs = join(ROOT, rel);
  const bytes = readFileSync(abs);
  return new GLTFLoader(manager).parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), dirname(abs) + '/');
}

// Evenly spread unit directions: the head's volume is the intersection of the
// half-spaces that bound its vertices along each of them (a tight convex hull).
function directions(n) {
  const out = [];
  const golden = Math.PI * (3 - Math.sqrt(5));
  for (let i = 0; i < n; i++) {
    const y = 1 - (2 * (i + 0.5)) / n;
    const r = Math.sqrt(1 - y * y);
    out.push(new Vector3(Math.cos(golden * i) * r, y, Math.sin(golden * i) * r));
  }
  return out;
}
const DIRS = directions(96);

/** Body vertices skinned mostly to `test(boneName)`, as indices. */
function verticesOf(mesh, test, minWeight) {
  const joints = mesh.geometry.getAttribute('skinIndex');
  const weights = mesh.geometry.getAttribute('skinWeight');
  const out = [];
  for (let i = 0; i < joints.count; i++) {
    let w = 0;
    for (let k = 0; k < 4; k++) if (test(mesh.skeleton.bones[joints.getComponent(i, k)].name)) w += weights.getComponent(i, k);
    if (w >= minWeight) out.push(i);
  }
  return out;
}

function rig(gltf) {
  // lumo01's body is one mesh of three primitives: three skinned meshes sharing one skeleton
  const body = [];
  gltf.scene.traverse((o) => { if (o.isSkinnedMesh && /^Lumo_Body/.test(o.name)) body.push(o); });
  const skeleton = body[0].skeleton;
  const bones = Object.fromEntries(skeleton.bones.map((b) => [b.name, b]));
  const head = bones['DEF-head'];
  gltf.scene.updateMatrixWorld(true);
  // The head's vertices in the head bone's frame, from the bind pose.
  const local = [];
  for (const mesh of body) {
    const toHead = new Matrix4().copy(mesh.skeleton.boneInverses[mesh.skeleton.bones.indexOf(head)]).multiply(mesh.bindMatrix);
    for (const i of verticesOf(mesh, (n) => n === 'DEF-head', 0.9)) {
      local.push(new Vector3().fromBufferAttribute(mesh.geometry.getAttribute('position'), i).applyMatrix4(toHead));
    }
  }
  const support = DIRS.map((d) => Math.max(...local.map((p) => d.dot(p))));
  const lo = new Vector3(Infinity, Infinity, Infinity); const hi = new Vector3(-Infinity, -Infinity, -Infinity);
  for (const p of local) { lo.min(p); hi.max(p); }
  const centre = lo.clone().add(hi).multiplyScalar(0.5);
  const size = hi.clone().sub(lo);
  return {
    body, head,
    arms: body.map((mesh) => [mesh, verticesOf(mesh, (n) => ARM_BONES.test(n), 0.5)]),
    joints: Object.values(bones).filter((b) => JOINT_BONES.test(b.name)),
    // Nothing of the arm may come into the middle of the skull.
    sphere: { centre, radius: Math.min(size.x, size.y, size.z) / 2 },
    insideHead: (p) => DIRS.every((d, k) => d.dot(p) < support[k]),
  };
}

describe.each(Object.entries(MODELS))('%s arms stay clear of the head', (id, rel) => {
  let gltf; let r;
  beforeAll(async () => { gltf = await load(rel); r = rig(gltf); }, 60000);

  it('has arm vertices and a head to test against', () => {
    expect(r.arms.reduce((n, [, idx]) => n + idx.length, 0)).toBeGreaterThan(300);
    expect(r.joints.map((b) => b.name).sort()).toEqual(['DEF-forearmL', 'DEF-forearmR', 'DEF-handL', 'DEF-handR']);
    expect(r.sphere.radius).toBeGreaterThan(0.05);
    // the test volume is real: the head's own centre is inside, a point beside the shoulder is not
    expect(r.insideHead(r.sphere.centre)).toBe(true);
    expect(r.insideHead(r.sphere.centre.clone().setX(r.sphere.centre.x + 1))).toBe(false);
  });

  it('in every frame of every clip', { timeout: 120000 }, () => {
    const faults = {};
    const fault = (clip, what, f) => { (faults[`${clip}: ${what}`] ??= []).push(f); };
    const inv = new Matrix4(); const p = new Vector3(); const q = new Vector3();
    for (const clip of gltf.animations) {
      const mixer = new AnimationMixer(gltf.scene);
      const action = mixer.clipAction(clip);
      action.play();
      const frames = Math.round(clip.duration / STEP);
      for (let f = 0; f <= frames; f++) {
        mixer.setTime(Math.min(f * STEP, clip.duration));
        gltf.scene.updateMatrixWorld(true);
        r.body[0].skeleton.update();
        inv.copy(r.head.matrixWorld).invert();
        for (const bone of r.joints) {
          bone.getWorldPosition(p).applyMatrix4(inv);
          if (p.distanceTo(r.sphere.centre) < r.sphere.radius) fault(clip.name, `${bone.name} inside the head sphere`, f);
        }
        let inside = 0;
        const where = new Vector3();
        for (const [mesh, idx] of r.arms) {
          for (const i of idx) {
            mesh.getVertexPosition(i, q);
            if (r.insideHead(q.applyMatrix4(mesh.matrixWorld).applyMatrix4(inv))) { inside++; where.add(q); }
          }
        }
        if (inside) {
          where.divideScalar(inside).sub(r.sphere.centre);
          fault(clip.name, 'arm vertices inside the head (frame: count, mean offset from the head centre)',
            `${f}: ${inside} (${where.toArray().map((v) => v.toFixed(2)).join(' ')})`);
        }
      }
      mixer.stopAllAction();
      mixer.uncacheRoot(gltf.scene);
    }
    // frames listed per fault, so a failure shows where in the clip it happens
    expect(faults).toEqual({});
  });
});
