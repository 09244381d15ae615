import { Bone, Euler, Group, MathUtils, PerspectiveCamera, Quaternion, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { headLookTargets, HeadLook, targetWeight } from './head_look.js';

const deg = MathUtils.radToDeg;

describe('head-look targets', () => {
  it.each([
    ['far right, level', 600, 100, 20, 0],
    ['far left, level', -600, 100, -20, 0],
    ['far above', 100, -900, 0, -10],
    ['far below', 100, 900, 0, 15],
    ['half right, quarter down', 175, 175, 10, 3.75],
    ['at the aim point', 100, 100, 0, 0],
  ])('%s', (_, cx, cy, yaw, pitch) => {
    const t = headLookTargets(cx, cy, 100, 100, 300, 600);
    expect(deg(t.yaw)).toBeCloseTo(yaw, 9);
    expect(deg(t.pitch)).toBeCloseTo(pitch, 9);
  });

  it.each([
    [false, false, 0],
    [false, true, 0],
    [true, false, 1],
    [true, true, 0.15],
  ])('cursor %s, busy %s → weight %s', (cursor, busy, w) => {
    expect(targetWeight(cursor, busy)).toBe(w);
  });
});

describe('head-look on a bone', () => {
  function rig(parentTurn = 0) {
    const root = new Group();
    const neck = new Bone();
    neck.rotation.y = parentTurn;
    const head = new Bone();
    head.name = 'DEF-head';
    head.position.set(0, 1, 0);
    root.add(neck);
    neck.add(head);
    const camera = new PerspectiveCamera(45, 1, 0.1, 100);
    camera.position.set(0, 1, 10);
    camera.lookAt(0, 1, 0);
    camera.updateMatrixWorld();
    const look = new HeadLook();
    look.setViewport(600, 600);
    expect(look.init(root, [], 'DEF-head')).toBe(true);
    return { root, head, camera, look };
  }

  function settle(look, head, camera, busy, seconds = 5) {
    for (let t = 0; t < seconds; t += 0.05) {
      look.preUpdate();
      look.update(0.05, camera, busy);
    }
    const forward = new Vector3(0, 0, 1).applyQuaternion(head.getWorldQuaternion(new Quaternion()));
    return { yaw: deg(Math.atan2(forward.x, forward.z)), pitch: deg(Math.asin(-forward.y)) };
  }

  it('turns the head 20° right and 10° up toward a cursor far up and right, in world axes', () => {
    for (const parentTurn of [0, 0.6]) {
      const { head, camera, look } = rig(parentTurn);
      const rest = head.getWorldQuaternion(new Quaternion());
      look.setCursor(5000, -5000);
      settle(look, head, camera, false, 10);
      const swing = new Quaternion().setFromEuler(new Euler(MathUtils.degToRad(-10), MathUtils.degToRad(20), 0, 'YXZ'));
      const expected = swing.multiply(rest);
      expect(head.getWorldQuaternion(new Quaternion()).angleTo(expected)).toBeLessThan(1e-3);
    }
  });

  it('scales the turn to 15 % while busy and never accumulates it', () => {
    const { head, camera, look } = rig();
    look.setCursor(5000, 300);
    const busy = settle(look, head, camera, true, 8);
    expect(busy.yaw).toBeCloseTo(3, 1);
    const again = settle(look, head, camera, true, 8);
    expect(again.yaw).toBeCloseTo(busy.yaw, 6);
  });

  it('stays still before any cursor and restores the clip pose on dispose', () => {
    const { head, camera, look } = rig();
    look.setCursor(Number.NaN, 4);
    expect(settle(look, head, camera, false).yaw).toBeCloseTo(0, 9);
    look.setCursor(600, 0);
    settle(look, head, camera, false);
    look.dispose();
    expect(head.quaternion.angleTo(new Quaternion())).toBeCloseTo(0, 9);
  });

  it('stays off for a model without the head bone', () => {
    const look = new HeadLook();
    expect(look.init(new Group(), [], 'DEF-head')).toBe(false);
    expect(() => look.update(0.05, new PerspectiveCamera(), false)).not.toThrow();
  });
});
