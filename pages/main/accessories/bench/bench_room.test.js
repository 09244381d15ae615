// @vitest-environment happy-dom
import { Box3, PerspectiveCamera, Scene, Vector3 } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EVENTS } from '../../../shared/commands.js';
import { InteractiveLock } from '../../interaction/interactive_lock.js';
import { AccessoryManager } from '../accessory_manager.js';
import { makePet, makeProp } from '../test_rig.js';
import { LOCK_NAME } from './bench.js';
import { BenchRoom } from './bench_room.js';

const hat = () => ({
  id: 'hat', name: '宽檐帽', slot: 'head', bone: 'DEF-head', url: 'models/accessories/Hat.glb',
  enabled: true, widthRatio: 0.376, anchor: [0, 0.645, 0.072], yawDeg: 0, pitchDeg: -15, rollDeg: 0,
});

async function runtimeWithHat() {
  const { root } = makePet();
  const scene = new Scene();
  scene.add(root);
  const manager = new AccessoryManager({ loadUrl: async () => makeProp() });
  manager.init(root);
  const item = await manager.add(hat());
  const localBounds = new Box3(new Vector3(-0.3, 0, -0.3), new Vector3(0.3, 1, 0.3));
  const mixer = { timeScale: 1 };
  const runtime = {
    root, localBounds, accessories: manager, mixer, played: [], synced: [],
    play(role) { this.played.push(role); },
    syncCompanion(s) { this.synced.push(s); },
  };
  return { runtime, item, scene };
}

let flag;
let world;

async function setUp() {
  const { runtime, item, scene } = await runtimeWithHat();
  const camera = new PerspectiveCamera(45, 1, 0.1, 100);
  camera.position.set(0, 1, 6);
  camera.lookAt(0, 1, 0);
  const stage = { camera, scene, spin: 0 };
  const characters = { running: runtime };
  const accessories = { save: vi.fn(() => true), onEdit: null };
  const lock = new InteractiveLock();
  const emitted = [];
  const room = new BenchRoom({
    stage, characters, accessories, lock, session: { current: null },
    emit: async (event, payload) => { emitted.push([event, payload]); },
    editingEnabled: () => flag,
  });
  return { runtime, item, stage, characters, accessories, lock, emitted, room };
}

const panel = () => document.querySelector('.acc-bench');
const input = (key) => panel().querySelector(`input[data-field="${key}"]`);
const press = (act) => panel().querySelector(`button[data-act="${act}"]`).click();
const key = (k, mods = {}) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods }));

beforeEach(async () => {
  document.body.innerHTML = '';
  flag = true;
  world = await setUp();
});
afterEach(() => world.room.dispose());

describe('the way into the bench', () => {
  it('stays closed while the editing flag is off, whoever asks', () => {
    flag = false;
    expect(world.accessories.onEdit(world.item, 'edit')).toBe(false);
    expect(world.room.open(world.item)).toBe(false);
    expect(panel()).toBeNull();
    expect(world.lock.held).toBe(false);
  });

  it('opens lazily on an item of the running character and holds the interactive lock while shown', () => {
    expect(panel()).toBeNull();
    expect(world.accessories.onEdit(world.item, 'edit')).toBe(true);
    expect(panel().hidden).toBe(false);
    expect(panel().textContent).toContain('配饰对位台');
    expect(panel().querySelector('[data-role="name"]').textContent).toBe('宽檐帽');
    expect(world.lock.holders.has(LOCK_NAME)).toBe(true);
    // An item that is not mounted on the running character opens nothing.
    expect(world.room.open({ spec: hat() })).toBe(false);
  });

  it('is dropped, with its panel, once another character runs', async () => {
    world.room.open(world.item);
    const other = await runtimeWithHat();
    world.characters.running = other.runtime;
    world.room.update();
    expect(panel()).toBeNull();
    expect(world.lock.held).toBe(false);
    expect(world.room.open(other.item)).toBe(true);
    expect(document.querySelectorAll('.acc-bench')).toHaveLength(1);
  });
});

describe('editing a placement', () => {
  beforeEach(() => { world.room.open(world.item, 'edit'); });

  it('stores a width ratio of 0 typed into its field as 0.005 and re-places the prop', () => {
    const before = world.item.prop.scale.x;
    input('widthRatio').value = '0';
    input('widthRatio').dispatchEvent(new Event('input'));
    expect(world.item.spec.widthRatio).toBe(0.005);
    expect(world.item.prop.scale.x).toBeCloseTo((before * 0.005) / 0.376, 9);
  });

  it('moves the anchor with the arrow keys (Alt fine, Shift coarse) unless a field has the focus', () => {
    key('ArrowUp', { altKey: true });
    expect(world.item.spec.anchor[1]).toBe(0.646);
    key('ArrowUp', { shiftKey: true });
    expect(world.item.spec.anchor[1]).toBe(0.671);
    key('ArrowRight');
    expect(world.item.spec.anchor[2]).toBe(0.077);
    input('y').focus();
    key('ArrowUp');
    expect(world.item.spec.anchor[1]).toBe(0.671);
    // The field being typed in keeps its text; the others follow.
    expect(input('z').value).toBe('0.077');
  });

  it('turns the pet with "[" "]" and the side view, and the nudge buttons step by the field\'s step', () => {
    world.stage.spin = (85 * Math.PI) / 180;
    press('side');
    expect(world.stage.spin).toBe(0);
    key(']');
    expect(world.stage.spin).toBeCloseTo((15 * Math.PI) / 180, 12);
    key('[');
    key('[');
    expect((world.stage.spin * 180) / Math.PI).toBeCloseTo(345, 9);
    panel().querySelector('button[data-nudge="pitchDeg"][data-sign="1"]').click();
    expect(world.item.spec.pitchDeg).toBe(-10);
    press('head-top');
    expect(world.item.spec.anchor[1]).toBe(0.776);
    expect(panel().querySelector('[data-role="anchor"]').textContent).toBe('挂点 0.776');
  });

  it('measures the prop against the pet in the model\'s frame, as fractions of its height', () => {
    world.room.bench.setField('pitchDeg', 0);
    const lines = [...panel().querySelectorAll('[data-role="readout"] div')].map((d) => d.textContent);
    expect(lines).toEqual(['道具底 0.645　道具顶 0.795', '宽 0.376　中心前后 0.072']);
  });

  it('freezes the pet on its idle pose and lets it go on again when hidden', () => {
    press('freeze');
    expect(world.runtime.mixer.timeScale).toBe(0);
    expect(world.runtime.played).toEqual(['idle']);
    expect(panel().querySelector('button[data-act="freeze"]').textContent).toBe('已定格');
    world.room.bench.hide();
    expect(world.runtime.mixer.timeScale).toBe(1);
    expect(world.runtime.synced).toEqual([null]);
  });

  it('finishes with "完成" or Escape: hidden, lock released, saved, settings page asked back', () => {
    press('finish');
    expect(panel().hidden).toBe(true);
    expect(world.lock.held).toBe(false);
    expect(world.accessories.save).toHaveBeenCalledTimes(1);
    expect(world.emitted).toEqual([[EVENTS.searchOpenSettings, null]]);
    key('ArrowUp');
    expect(world.item.spec.anchor[1]).toBe(0.645);
    world.room.open(world.item, 'edit');
    key('Escape');
    expect(panel().hidden).toBe(true);
    expect(world.accessories.save).toHaveBeenCalledTimes(2);
  });

  it('takes a press near the crosshair as a drag in the camera plane and keeps it from the page', () => {
    const bench = world.room.bench;
    const seen = vi.fn();
    document.addEventListener('pointerdown', seen);
    const at = bench.anchorScreen();
    const pointer = (type, x, y) => document.body.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true, cancelable: true }));
    // Too far from the anchor: not a grab.
    pointer('pointerdown', at.x + 40, at.y);
    pointer('pointermove', at.x + 80, at.y);
    expect(world.item.spec.anchor).toEqual([0, 0.645, 0.072]);
    pointer('pointerup', at.x + 80, at.y);

    pointer('pointerdown', at.x + 10, at.y);
    pointer('pointermove', at.x + 10, at.y - 20);
    pointer('pointerup', at.x + 10, at.y - 20);
    pointer('pointermove', at.x + 10, at.y - 60);
    const [x, y, z] = world.item.spec.anchor;
    // 20 px up at the anchor's depth, in the root's frame (root scale 2).
    const perPixel = (2 * Math.tan(Math.PI / 8) * (6 - 0.072 * 2)) / window.innerHeight;
    expect(x).toBeCloseTo(0, 6);
    expect(y - 0.645).toBeCloseTo((20 * perPixel) / 2, 4);
    expect(z).toBeCloseTo(0.072, 6);
    document.removeEventListener('pointerdown', seen);
    expect(seen).toHaveBeenCalledTimes(1); // only the press that missed the crosshair
  });
});
