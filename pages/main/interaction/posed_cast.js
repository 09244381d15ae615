// Ray casts against skinned meshes in their current pose, for the hit test. three's
// own cast poses the three corners of every triangle it tests, so a shared vertex is
// posed about six times over and the body's 27,000 triangles cost over 100 ms a probe.
// Here each vertex is posed once a cast with the bone matrices worked out beforehand,
// the posed bounds are tested first, and the cast stops at the first triangle hit.
// Only a yes/no is wanted, so nothing is sorted or collected.
import { BackSide, Box3, FrontSide, Matrix4, Ray, Vector3 } from 'three';
import { influenceSets } from '../character/eight_weights.js';

const _inverse = new Matrix4();
const _ray = new Ray();
const _box = new Box3();
const _a = new Vector3();
const _b = new Vector3();
const _c = new Vector3();
const _point = new Vector3();
// Per mesh: its posed positions and its bones' bind-space matrices, reused every cast.
const buffers = new WeakMap();

/** Whether `castPosed` can answer for `mesh`: one material, no morph targets. */
export function canCastPosed(mesh) {
  return mesh.isSkinnedMesh && !Array.isArray(mesh.material) && !mesh.geometry.morphAttributes.position;
}

function buffersOf(mesh) {
  const count = mesh.geometry.attributes.position.count;
  const bones = mesh.skeleton.bones.length;
  let b = buffers.get(mesh);
  if (!b || b.positions.length !== count * 3 || b.matrices.length !== bones * 16) {
    b = { positions: new Float32Array(count * 3), matrices: new Float32Array(bones * 16) };
    buffers.set(mesh, b);
  }
  return b;
}

// Each bone's skinning matrix taken into the mesh's own space:
// bindMatrixInverse × bone.matrixWorld × boneInverse × bindMatrix.
function boneMatrices(mesh, out) {
  const { bones, boneInverses } = mesh.skeleton;
  for (let i = 0; i < bones.length; i += 1) {
    _inverse.multiplyMatrices(bones[i].matrixWorld, boneInverses[i])
      .premultiply(mesh.bindMatrixInverse).multiply(mesh.bindMatrix);
    _inverse.toArray(out, i * 16);
  }
}

// Poses every vertex into `positions` (mesh space) and `_box`.
function pose(mesh, positions, matrices) {
  const position = mesh.geometry.attributes.position;
  const sets = influenceSets(mesh);
  _box.makeEmpty();
  for (let v = 0; v < position.count; v += 1) {
    const x = position.getX(v); const y = position.getY(v); const z = position.getZ(v);
    let px = 0; let py = 0; let pz = 0;
    for (let s = 0; s < sets.length; s += 1) {
      const joints = sets[s][0]; const weights = sets[s][1];
      for (let c = 0; c < 4; c += 1) {
        const w = weights.getComponent(v, c);
        if (w === 0) continue;
        const m = joints.getComponent(v, c) * 16;
        px += w * (matrices[m] * x + matrices[m + 4] * y + matrices[m + 8] * z + matrices[m + 12]);
        py += w * (matrices[m + 1] * x + matrices[m + 5] * y + matrices[m + 9] * z + matrices[m + 13]);
        pz += w * (matrices[m + 2] * x + matrices[m + 6] * y + matrices[m + 10] * z + matrices[m + 14]);
      }
    }
    positions[v * 3] = px; positions[v * 3 + 1] = py; positions[v * 3 + 2] = pz;
    _box.expandByPoint(_point.set(px, py, pz));
  }
}

/**
 * True when the world-space `ray` meets `mesh` (a skinned mesh `canCastPosed` accepts)
 * in its current pose. Faces are culled by the material's side as three's cast does.
 */
export function castPosed(mesh, ray) {
  const { positions, matrices } = buffersOf(mesh);
  boneMatrices(mesh, matrices);
  pose(mesh, positions, matrices);
  _ray.copy(ray).applyMatrix4(_inverse.copy(mesh.matrixWorld).invert());
  if (!_ray.intersectsBox(_box)) return false;
  const { index, drawRange, attributes } = mesh.geometry;
  const total = index ? index.count : attributes.position.count;
  const start = Math.max(0, drawRange.start);
  const end = Math.min(total, drawRange.start + drawRange.count);
  const { side } = mesh.material;
  for (let i = start; i + 2 < end; i += 3) {
    const a = (index ? index.getX(i) : i) * 3;
    const b = (index ? index.getX(i + 1) : i + 1) * 3;
    const c = (index ? index.getX(i + 2) : i + 2) * 3;
    _a.fromArray(positions, a); _b.fromArray(positions, b); _c.fromArray(positions, c);
    const hit = side === BackSide
      ? _ray.intersectTriangle(_c, _b, _a, true, _point)
      : _ray.intersectTriangle(_a, _b, _c, side === FrontSide, _point);
    if (hit) return true;
  }
  return false;
}
