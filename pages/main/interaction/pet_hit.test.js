import { BoxGeometry, Group, Mesh, MeshBasicMaterial, PerspectiveCamera } from 'three';
import { describe, expect, it } from 'vitest';
import { hitsPet, petHitTest } from './pet_hit.js';

// A 1 × 1 box at the origin seen head-on from 5 units away in a 600 × 600 view covers
// roughly the middle fifth of the view; a "hat" box sits above it.
function scene() {
  const root = new Group();
  root.add(new Mesh(new BoxGeometry(1, 1, 1), new MeshBasicMaterial()));
  const hatSlot = new Group();
  hatSlot.position.set(0, 1.2, 0);
  const hat = new Mesh(new BoxGeometry(0.6, 0.4, 0.6), new MeshBasicMaterial());
  hatSlot.add(hat);
  root.add(hatSlot);
  const camera = new PerspectiveCamera(45, 1, 0.1, 100);
  camera.position.set(0, 0, 5);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld(true);
  return { root, camera, hat, hatSlot };
}

describe('hitsPet', () => {
  it('answers each point on its own', () => {
    const { root, camera } = scene();
    const probes = [[300, 300, true], [20, 20, false], [310, 290, true], [300, 580, false], [580, 300, false], [300, 140, true]];
    expect(probes.map(([x, y]) => hitsPet(root, camera, x, y, 600, 600))).toEqual(probes.map(([, , hit]) => hit));
  });

  it('does not count props that are hidden, nor props under a hidden parent', () => {
    const { root, camera, hat, hatSlot } = scene();
    hat.visible = false;
    expect(hitsPet(root, camera, 300, 140, 600, 600)).toBe(false);
    hat.visible = true;
    hatSlot.visible = false;
    expect(hitsPet(root, camera, 300, 140, 600, 600)).toBe(false);
    expect(hitsPet(root, camera, 300, 300, 600, 600)).toBe(true);
  });

  it('follows the model when it moves after the last frame', () => {
    const { root, camera } = scene();
    root.position.x = 10; // far to the side, world matrix not yet updated
    expect(hitsPet(root, camera, 300, 300, 600, 600)).toBe(false);
  });

  it('misses without a model or a view', () => {
    const { root, camera } = scene();
    expect(hitsPet(null, camera, 300, 300, 600, 600)).toBe(false);
    expect(hitsPet(root, camera, 0, 0, 0, 0)).toBe(false);
  });

  it('is false until the start-up character is ready', () => {
    const { root, camera } = scene();
    const characters = { started: false };
    const test = petHitTest({ stage: { group: root, camera }, characters, win: { innerWidth: 600, innerHeight: 600 } });
    expect(test(300, 300)).toBe(false);
    characters.started = true;
    expect(test(300, 300)).toBe(true);
  });
});
