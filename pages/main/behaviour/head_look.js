// The head-look: a small, smoothed turn of the head bone toward the cursor, added on
// top of whatever pose the playing clip writes.
import { Euler, MathUtils, Quaternion, Vector3 } from 'three';
import { normalizeNodeName } from '../../shared/node_names.js';

export const MAX_YAW = MathUtils.degToRad(20);
export const MAX_PITCH_UP = MathUtils.degToRad(10);
export const MAX_PITCH_DOWN = MathUtils.degToRad(15);
export const BUSY_WEIGHT = 0.15;
const AIM_LIFT = 0.2;
const WEIGHT_RATE = 3.5;
const ANGLE_RATE = 5.5;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * Target yaw and pitch (radians) for a cursor at (cx, cy) and an aim point at (hx, hy),
 * window W × H, written into `out` (the frame passes its own, so nothing is allocated).
 */
export function headLookTargets(cx, cy, hx, hy, width, height, out = { yaw: 0, pitch: 0 }) {
  const nx = clamp((cx - hx) / (width * 0.5), -1, 1);
  const ny = clamp((cy - hy) / (height * 0.5), -1, 1);
  out.yaw = nx * MAX_YAW;
  out.pitch = ny > 0 ? ny * MAX_PITCH_DOWN : ny * MAX_PITCH_UP;
  return out;
}

/** The follow weight the head eases toward. */
export function targetWeight(hasCursor, busy) {
  if (!hasCursor) return 0;
  return busy ? BUSY_WEIGHT : 1;
}

const _aim = new Vector3();
const _euler = new Euler(0, 0, 0, 'YXZ');
const _swing = new Quaternion();
const _parent = new Quaternion();
const _parentInverse = new Quaternion();
const _targets = { yaw: 0, pitch: 0 };

export class HeadLook {
  constructor() {
    this.bone = null;
    this.restQuat = new Quaternion();
    this.baseQuat = new Quaternion();
    this.weight = 0;
    this.yaw = 0;
    this.pitch = 0;
    this.cursorX = 0;
    this.cursorY = 0;
    this.hasCursor = false;
    this.enabled = true;
    this.width = 1;
    this.height = 1;
  }

  /** Finds the head bone under `root`; false (and a log line) when the model has none. */
  init(root, clips, headBoneName) {
    const name = normalizeNodeName(headBoneName);
    const bone = root.getObjectByName(name) ?? null;
    if (!bone) {
      console.warn('[Lumo] 模型里没有 DEF-head 骨骼，头部跟随已跳过');
      return false;
    }
    this.bone = bone;
    this.restQuat.copy(bone.quaternion);
    this.baseQuat.copy(bone.quaternion);
    return true;
  }

  /** Cursor in window CSS pixels; ignored unless both are finite. */
  setCursor(x, y) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    this.cursorX = x;
    this.cursorY = y;
    this.hasCursor = true;
  }

  setViewport(width, height) {
    this.width = width;
    this.height = height;
  }

  /** Removes last frame's turn before the mixer writes this frame's pose. */
  preUpdate() {
    if (this.bone) this.bone.quaternion.copy(this.baseQuat);
  }

  update(dt, camera, busy) {
    const bone = this.bone;
    if (!bone) return;
    this.baseQuat.copy(bone.quaternion);
    this.weight += (targetWeight(this.hasCursor, busy) - this.weight) * Math.min(1, dt * WEIGHT_RATE);
    bone.updateWorldMatrix(true, false);
    bone.getWorldPosition(_aim);
    _aim.y += AIM_LIFT;
    _aim.project(camera);
    const hx = ((_aim.x + 1) * this.width) / 2;
    const hy = ((1 - _aim.y) * this.height) / 2;
    const target = headLookTargets(this.cursorX, this.cursorY, hx, hy, this.width, this.height, _targets);
    const k = Math.min(1, dt * ANGLE_RATE);
    this.yaw += (target.yaw - this.yaw) * k;
    this.pitch += (target.pitch - this.pitch) * k;
    // Positive pitch tips the head down toward a cursor below it; screen-down is
    // rotation about +X for a model facing +Z.
    _euler.set(this.pitch * this.weight, this.yaw * this.weight, 0, 'YXZ');
    _swing.setFromEuler(_euler);
    if (bone.parent) bone.parent.getWorldQuaternion(_parent); else _parent.identity();
    _parentInverse.copy(_parent).invert();
    _swing.premultiply(_parentInverse).multiply(_parent);
    bone.quaternion.copy(_swing).multiply(this.baseQuat);
  }

  dispose() {
    this.preUpdate();
    this.bone = null;
    this.yaw = 0;
    this.pitch = 0;
    this.weight = 0;
    this.hasCursor = false;
    this.restQuat.identity();
    this.baseQuat.identity();
  }
}
