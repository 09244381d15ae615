import {
  BufferGeometry, DirectionalLight, Group, Mesh, MeshBasicMaterial, PerspectiveCamera, Scene,
} from 'three';
import { describe, expect, it } from 'vitest';
import { RenderGate, TOLERANCE } from './render_gate.js';

/** A scene like the stage's: a light, a body mesh, and a face patch with its shader inputs. */
function stage() {
  const scene = new Scene();
  const light = new DirectionalLight(0xffffff, 2.8);
  const root = new Group();
  const body = new Mesh(new BufferGeometry(), new MeshBasicMaterial());
  const face = new Mesh(new BufferGeometry(), new MeshBasicMaterial({ transparent: true }));
  face.material.userData.lumoUniforms = { lumoCell: { value: 0 }, lumoGaze: { value: [0, 0] } };
  const prop = new Mesh(new BufferGeometry(), new MeshBasicMaterial());
  root.add(body, face, prop);
  scene.add(light, root);
  const camera = new PerspectiveCamera(45, 1, 0.1, 100);
  camera.position.set(0, 0, 5);
  const gate = new RenderGate();
  const draws = (width = 600, height = 600) => gate.needsDraw(scene, camera, width, height);
  return { scene, light, root, body, face, prop, camera, gate, draws };
}

describe('render gate', () => {
  it('draws the first frame and skips frames that show the same', () => {
    const s = stage();
    expect(s.draws()).toBe(true);
    expect([s.draws(), s.draws()]).toEqual([false, false]);
    expect([s.gate.draws, s.gate.skips]).toEqual([1, 2]);
  });

  it.each([
    ['a moved bone or object', (s) => { s.body.rotation.y = 0.01; }],
    ['the face cell', (s) => { s.face.material.userData.lumoUniforms.lumoCell.value = 3; }],
    ['the gaze', (s) => { s.face.material.userData.lumoUniforms.lumoGaze.value[0] = 0.07; }],
    ['a hidden prop', (s) => { s.prop.visible = false; }],
    ['a prop shown again', (s) => { s.prop.visible = false; s.draws(); s.prop.visible = true; }],
    ['a light colour', (s) => { s.light.color.set(0xffeedd); }],
    ['a light intensity', (s) => { s.light.intensity = 1.5; }],
    ['material opacity', (s) => { s.body.material.opacity = 0.5; }],
    ['a material recompiled', (s) => { s.body.material.needsUpdate = true; }],
    ['the camera moved', (s) => { s.camera.position.x = 0.2; }],
    ['the camera projection', (s) => { s.camera.aspect = 1.5; s.camera.updateProjectionMatrix(); }],
    ['a new model on stage', (s) => { s.root.add(new Mesh(new BufferGeometry(), new MeshBasicMaterial())); }],
    ['the canvas size', (s) => { s.draws = ((d) => () => d(601, 600))(s.draws); }],
    ['an invalidation', (s) => { s.gate.invalidate(); }],
  ])('draws again after %s', (_, change) => {
    const s = stage();
    s.draws();
    expect(s.draws()).toBe(false);
    change(s);
    expect(s.draws()).toBe(true);
    expect(s.draws()).toBe(false);
  });

  it('skips a drift below the tolerance until it adds up since the last drawn frame', () => {
    const s = stage();
    s.draws();
    const step = TOLERANCE / 4;
    const drawn = [];
    for (let i = 0; i < 8; i += 1) {
      s.body.position.x += step;
      drawn.push(s.draws());
    }
    expect(drawn).toEqual([false, false, false, false, true, false, false, false]);
  });

  it('grows past its first buffer and still compares every value', () => {
    const s = stage();
    for (let i = 0; i < 400; i += 1) s.root.add(new Group());
    expect(s.draws()).toBe(true);
    expect(s.draws()).toBe(false);
    s.root.children[399].position.y = 1;
    expect(s.draws()).toBe(true);
  });
});
