import { Box3, Quaternion, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { AccessoryManager, BAD_PLACEMENT, BAD_SCALE, CANCELLED, NOT_INITIALISED } from './accessory_manager.js';
import { makePet, makeProp } from './test_rig.js';

const spec = (fields) => ({ id: 'p', name: 'prop', url: 'models/p.glb', widthRatio: 0.5, anchor: [0, 0, 0], enabled: true, ...fields });

function manager(props = {}) {
  const m = new AccessoryManager({ loadUrl: async (url) => (props[url] ?? (() => makeProp()))() });
  const pet = makePet({ handScale: 3 });
  m.init(pet.root);
  return { m, pet };
}

const worldBox = (object) => { object.updateWorldMatrix(true, true); return new Box3().setFromObject(object, true); };

describe('finding the mount bone', () => {
  it.each([
    ['DEF-hand.R', null],
    ['def-HAND.r', null],
    ['DEF-tail.03', '找不到挂点 DEF-tail.03'],
  ])('%s', async (bone, error) => {
    const { m } = manager();
    const added = m.add(spec({ bone }));
    if (error) await expect(added).rejects.toThrow(error);
    else expect((await added).parent.name).toBe('DEF-handR');
  });

  it('hangs a bone-less prop of the scene slot from the model root', async () => {
    const { m, pet } = manager();
    expect((await m.add(spec({ slot: 'scene', bone: null }))).parent).toBe(pet.root);
  });

  it('refuses a name two bones answer to', async () => {
    const { m, pet } = manager();
    const twin = pet.head.clone(false);
    twin.name = 'def-head';
    pet.spine.add(twin);
    await expect(m.add(spec({ bone: 'DEF-head' }))).rejects.toThrow('挂点「DEF-head」匹配到多个骨骼，已跳过');
  });
});

describe('placing a prop', () => {
  it('sizes it against the pet, stands it on the anchor and cancels the bone\'s scale and rotation', async () => {
    const { m, pet } = manager();
    expect(m.petHeight).toBeCloseTo(1, 6);
    const item = await m.add(spec({ bone: 'DEF-hand.R', anchor: [0.1, 0.5, 0.2] }));
    const box = worldBox(item.prop);
    const size = box.getSize(new Vector3());
    // 0.5 × pet height wide, in the root's scale (2), axes kept parallel to the model's.
    expect(size.x).toBeCloseTo(1, 5);
    expect(size.z).toBeCloseTo(0.8, 5);
    const anchorWorld = new Vector3(0.1, 0.5, 0.2).applyMatrix4(pet.root.matrixWorld);
    expect(box.min.y).toBeCloseTo(anchorWorld.y, 5);
    expect(box.getCenter(new Vector3()).x).toBeCloseTo(anchorWorld.x, 5);
    expect(item.holder.name).toBe('accessory:prop');
  });

  it('in the bone\'s own frame it follows the bone\'s turn; sourceScale overrides the width', async () => {
    const { m, pet } = manager();
    const item = await m.add(spec({ bone: 'DEF-hand.R', mountMode: 'bone-origin', sourceScale: 1, yawDeg: 90 }));
    expect(item.animScale).toBe(1);
    const q = item.holder.getWorldQuaternion(new Quaternion());
    const expected = pet.hand.getWorldQuaternion(new Quaternion()).multiply(new Quaternion().setFromAxisAngle(new Vector3(0, 1, 0), Math.PI / 2));
    expect(q.angleTo(expected)).toBeCloseTo(0, 5);
    expect(item.holder.getWorldScale(new Vector3()).x).toBeCloseTo(2, 5);
  });

  it.each([
    ['zero width ratio', { widthRatio: 0 }, BAD_SCALE],
    ['NaN anchor (stored as null)', { anchor: [null, 0, 0] }, BAD_PLACEMENT],
    ['infinite angle', { pitchDeg: Infinity }, BAD_PLACEMENT],
  ])('refuses %s', async (_name, fields, text) => {
    const { m } = manager();
    await expect(m.add(spec({ mountMode: 'scene', ...fields }))).rejects.toThrow(text);
    expect(m.list()).toEqual([]);
  });

  it('refuses a prop with nothing to measure, and a load that outlives its character', async () => {
    const { m } = manager({ empty: () => makeProp({ empty: true }) });
    await expect(m.add(spec({ mountMode: 'scene', url: 'empty' }))).rejects.toThrow('道具「prop」没有可测量的宽度');
    const pending = m.add(spec({ mountMode: 'scene' }));
    m.dispose();
    await expect(pending).rejects.toThrow(CANCELLED);
    await expect(m.add(spec({ mountMode: 'scene' }))).rejects.toThrow(NOT_INITIALISED);
  });
});

describe('showing, clips and removal', () => {
  it('an activity prop starts hidden and still; shown, its clip plays from the start at the fitted size', async () => {
    const { m } = manager({ clip: () => makeProp({ clip: true }) });
    const item = await m.add(spec({ url: 'clip', mountMode: 'scene', activityOnly: 'work' }));
    const fitted = item.prop.scale.x;
    expect(item.prop.visible).toBe(false);
    expect(item.actions[0].isRunning()).toBe(false);
    m.setVisible('p', true);
    m.update(0.5);
    expect(item.prop.visible).toBe(true);
    expect(item.prop.scale.x).toBeCloseTo(fitted * 1.5, 5);
    m.setVisible('p', false);
    m.setVisible('p', true);
    expect(item.actions[0].time).toBe(0);
    m.setEnabled('p', false);
    expect(item.prop.visible).toBe(false);
    m.remove('p');
    expect(item.holder.parent).toBeNull();
    expect(m.find('p')).toBeNull();
  });

  it('turns a world movement into the anchor\'s frame', async () => {
    const { m } = manager();
    const item = await m.add(spec({ mountMode: 'scene' }));
    const d = m.worldDeltaToAnchor(new Vector3(2, 0, 0), item);
    expect(d.toArray()).toEqual([1, 0, 0]);
  });
});
