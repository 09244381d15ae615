// Eight-influence skinning: meshes whose vertices carry a second joint/weight set
// (glTF JOINTS_1/WEIGHTS_1) are skinned with all eight, on the GPU and in the CPU
// bone transform used for bounds and picking.
import { Matrix4, Vector4 } from 'three';

/** Scales each vertex's first four weights by max(0, 1 − the sum of its second four). */
export function rescaleWeights(first, second) {
  const count = first.count;
  for (let i = 0; i < count; i += 1) {
    const rest = second.getX(i) + second.getY(i) + second.getZ(i) + second.getW(i);
    const k = Math.max(0, 1 - rest);
    first.setXYZW(i, first.getX(i) * k, first.getY(i) * k, first.getZ(i) * k, first.getW(i) * k);
  }
  first.needsUpdate = true;
}

// The meshes skinned with both sets, for the ray cast's own posing (influenceSets).
const eightWeightMeshes = new WeakSet();

const _index = new Vector4();
const _weight = new Vector4();
const _base = new Vector4();
const _part = new Vector4();
const _matrix = new Matrix4();

// Adds one joint/weight set's weighted bone transforms of the bind-space vertex `_base`.
function addInfluences(skeleton, joints, weights, index, target) {
  _index.fromBufferAttribute(joints, index);
  _weight.fromBufferAttribute(weights, index);
  for (let c = 0; c < 4; c += 1) {
    const w = _weight.getComponent(c);
    if (w === 0) continue;
    const bone = _index.getComponent(c);
    _matrix.multiplyMatrices(skeleton.bones[bone].matrixWorld, skeleton.boneInverses[bone]);
    target.addScaledVector(_part.copy(_base).applyMatrix4(_matrix), w);
  }
}

function eightBoneTransform(index, target) {
  const skeleton = this.skeleton;
  const attributes = this.geometry.attributes;
  if (target.isVector4) {
    _base.copy(target);
    target.set(0, 0, 0, 0);
  } else {
    _base.set(target.x, target.y, target.z, 1);
    target.set(0, 0, 0);
  }
  _base.applyMatrix4(this.bindMatrix);
  addInfluences(skeleton, attributes.skinIndex, attributes.skinWeight, index, target);
  addInfluences(skeleton, attributes.joints_1, attributes.weights_1, index, target);
  if (target.isVector4) target.w = _base.w;
  return target.applyMatrix4(this.bindMatrixInverse);
}

const SECOND_SET_BASE = `#include <skinbase_vertex>
#ifdef USE_SKINNING
  mat4 lumoBoneMatX1 = getBoneMatrix( joints_1.x );
  mat4 lumoBoneMatY1 = getBoneMatrix( joints_1.y );
  mat4 lumoBoneMatZ1 = getBoneMatrix( joints_1.z );
  mat4 lumoBoneMatW1 = getBoneMatrix( joints_1.w );
#endif`;

const SECOND_SET_NORMAL = `#ifdef USE_SKINNING
  mat4 skinMatrix = mat4( 0.0 );
  skinMatrix += skinWeight.x * boneMatX;
  skinMatrix += skinWeight.y * boneMatY;
  skinMatrix += skinWeight.z * boneMatZ;
  skinMatrix += skinWeight.w * boneMatW;
  skinMatrix += weights_1.x * lumoBoneMatX1;
  skinMatrix += weights_1.y * lumoBoneMatY1;
  skinMatrix += weights_1.z * lumoBoneMatZ1;
  skinMatrix += weights_1.w * lumoBoneMatW1;
  skinMatrix = bindMatrixInverse * skinMatrix * bindMatrix;
  objectNormal = vec4( skinMatrix * vec4( objectNormal, 0.0 ) ).xyz;
  #ifdef USE_TANGENT
  objectTangent = vec4( skinMatrix * vec4( objectTangent, 0.0 ) ).xyz;
  #endif
#endif`;

const SECOND_SET_POSITION = `#ifdef USE_SKINNING
  vec4 skinVertex = bindMatrix * vec4( transformed, 1.0 );
  vec4 skinned = vec4( 0.0 );
  skinned += boneMatX * skinVertex * skinWeight.x;
  skinned += boneMatY * skinVertex * skinWeight.y;
  skinned += boneMatZ * skinVertex * skinWeight.z;
  skinned += boneMatW * skinVertex * skinWeight.w;
  skinned += lumoBoneMatX1 * skinVertex * weights_1.x;
  skinned += lumoBoneMatY1 * skinVertex * weights_1.y;
  skinned += lumoBoneMatZ1 * skinVertex * weights_1.z;
  skinned += lumoBoneMatW1 * skinVertex * weights_1.w;
  transformed = ( bindMatrixInverse * skinned ).xyz;
#endif`;

/** Rewrites a skinned vertex shader to use the second joint/weight set as well. */
export function patchVertexShader(source) {
  return source
    .replace('void main() {', 'attribute vec4 joints_1;\nattribute vec4 weights_1;\nvoid main() {')
    .replace('#include <skinbase_vertex>', SECOND_SET_BASE)
    .replace('#include <skinnormal_vertex>', SECOND_SET_NORMAL)
    .replace('#include <skinning_vertex>', SECOND_SET_POSITION);
}

function patchMaterial(material) {
  if (material.userData.lumoEightWeights) return;
  material.userData.lumoEightWeights = true;
  const previousCompile = material.onBeforeCompile;
  const previousKey = material.customProgramCacheKey;
  material.onBeforeCompile = (shader, renderer) => {
    previousCompile.call(material, shader, renderer);
    shader.vertexShader = patchVertexShader(shader.vertexShader);
  };
  material.customProgramCacheKey = function key() {
    return `${previousKey.call(this)}-eight-weights`;
  };
  material.needsUpdate = true;
}

/** Enables eight-influence skinning on every skinned mesh under `root` that has a second set. Returns the count. */
export function enableEightWeights(root) {
  let count = 0;
  root.traverse((object) => {
    if (!object.isSkinnedMesh) return;
    const { attributes } = object.geometry;
    if (!attributes.joints_1 || !attributes.weights_1) return;
    rescaleWeights(attributes.skinWeight, attributes.weights_1);
    object.applyBoneTransform = eightBoneTransform;
    eightWeightMeshes.add(object);
    const list = Array.isArray(object.material) ? object.material : [object.material];
    list.forEach(patchMaterial);
    count += 1;
  });
  return count;
}

/** The joint/weight attribute pairs that skin `mesh`: the first set, and the second when enabled. */
export function influenceSets(mesh) {
  const { attributes } = mesh.geometry;
  const first = [attributes.skinIndex, attributes.skinWeight];
  return eightWeightMeshes.has(mesh) ? [first, [attributes.joints_1, attributes.weights_1]] : [first];
}
