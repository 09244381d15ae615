import { BoxGeometry, Group, Mesh, MeshBasicMaterial, PerspectiveCamera } from 'three';
import { describe, expect, it } from 'vitest';
import { hitsModel } from './click_pick.js';

// A 1 × 1 box at the origin seen head-on from 5 units away in a 600 × 600 view: it
// covers roughly the middle fifth of the view.
function scene() {
  const root = new Group();
  root.add(new Mesh(new BoxGeometry(1, 1, 1), new MeshBasicMaterial()));
  root.updateWorldMatrix(true, true);
  const camera = new PerspectiveCamera(45, 1, 0.1, 100);
  camera.position.set(0, 0, 5);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld(true);
  return { root, camera };
}

describe('hitsModel', () => {
  it('answers each probe on its own: a miss right after a hit is a miss', () => {
    const { root, camera } = scene();
    const probes = [[300, 300, true], [20, 20, false], [310, 290, true], [300, 580, false], [580, 300, false]];
    const answers = probes.map(([x, y]) => hitsModel(root, camera, x, y, 600, 600));
    expect(answers).toEqual(probes.map(([, , hit]) => hit));
  });

  it('misses without a model', () => {
    const { camera } = scene();
    expect(hitsModel(null, camera, 300, 300, 600, 600)).toBe(false);
  });
});
