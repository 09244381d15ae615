import {
  Bone, BufferGeometry, Float32BufferAttribute, MeshStandardMaterial, Skeleton, SkinnedMesh, Uint16BufferAttribute, Vector3,
} from 'three';
import { describe, expect, it } from 'vitest';
import { enableEightWeights, patchVertexShader } from './eight_weights.js';

// Five bones along X; bone 4 carries the second weight set. Moving it must move the
// vertex by its share in both the CPU transform and the weights left to the first set.
function rig({ second = true } = {}) {
  const bones = [0, 1, 2, 3, 4].map(() => new Bone());
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([1, 0, 0], 3));
  geometry.setAttribute('skinIndex', new Uint16BufferAttribute([0, 1, 2, 3], 4));
  geometry.setAttribute('skinWeight', new Float32BufferAttribute([0.4, 0.2, 0.2, 0.2], 4));
  if (second) {
    geometry.setAttribute('joints_1', new Uint16BufferAttribute([4, 0, 0, 0], 4));
    geometry.setAttribute('weights_1', new Float32BufferAttribute([0.5, 0, 0, 0], 4));
  }
  const material = new MeshStandardMaterial();
  const mesh = new SkinnedMesh(geometry, material);
  bones.forEach((b) => mesh.add(b));
  mesh.bind(new Skeleton(bones));
  mesh.updateMatrixWorld(true);
  return { mesh, bones, geometry, material };
}

describe('eight-influence skinning', () => {
  it('rescales the first set so the eight weights sum to one', () => {
    const { mesh, geometry } = rig();
    expect(enableEightWeights(mesh)).toBe(1);
    const w = geometry.attributes.skinWeight;
    expect([w.getX(0), w.getY(0), w.getZ(0), w.getW(0)].map((v) => +v.toFixed(6))).toEqual([0.2, 0.1, 0.1, 0.1]);
  });

  it('moves a vertex by the second set in the CPU bone transform', () => {
    const { mesh, bones } = rig();
    enableEightWeights(mesh);
    bones[4].position.set(0, 2, 0);
    mesh.updateMatrixWorld(true);
    const v = mesh.getVertexPosition(0, new Vector3());
    expect(v.x).toBeCloseTo(1, 6);
    expect(v.y).toBeCloseTo(1, 6); // half the weight follows the 2-unit lift
  });

  it('leaves meshes without a second set alone', () => {
    const { mesh, material } = rig({ second: false });
    expect(enableEightWeights(mesh)).toBe(0);
    expect(material.customProgramCacheKey()).not.toContain('eight-weights');
  });

  it('suffixes the program key once and adds the second set to the shader', () => {
    const { mesh, material } = rig();
    material.customProgramCacheKey = () => 'lumo-color-v3-body';
    enableEightWeights(mesh);
    enableEightWeights(mesh);
    expect(material.customProgramCacheKey()).toBe('lumo-color-v3-body-eight-weights');
    const shader = { vertexShader: 'void main() {\n#include <skinbase_vertex>\n#include <skinnormal_vertex>\n#include <skinning_vertex>\n}' };
    material.onBeforeCompile(shader);
    expect(shader.vertexShader).toContain('attribute vec4 joints_1;');
    expect(shader.vertexShader).toContain('skinned += lumoBoneMatX1 * skinVertex * weights_1.x;');
    expect(shader.vertexShader).toContain('skinMatrix += weights_1.w * lumoBoneMatW1;');
    expect(shader.vertexShader).not.toContain('#include <skinning_vertex>');
    expect(patchVertexShader('x')).toBe('x');
  });
});
