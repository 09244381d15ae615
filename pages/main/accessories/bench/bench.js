// The alignment bench: a placement editor over the stage for one mounted prop. The
// panel's fields and nudges, the keys and the crosshair drag all end in one place,
// `setField` / `moveAnchor`, which re-places the prop through the accessory manager.
import './bench.css';
import { Vector3 } from 'three';
import { dragDelta } from './drag_math.js';
import {
  FIELDS, HEAD_TOP, fieldValue, nudge, normaliseSpin, sideViewSpin, withField,
} from './fields.js';
import { ReferenceLines, createCrosshair, disposeCrosshair, placeCrosshair, referenceHeights, toScreen } from './gizmo.js';
import { keyAction } from './keys.js';
import { measureProp, readoutLines } from './measure.js';
import { createBenchPanel, TITLE } from './panel.js';

export const GRAB_RADIUS = 34;
export const LOCK_NAME = 'accessory-bench';
const READOUT_EVERY = 6;

const _anchorWorld = new Vector3();

/** The name the title shows: the prop's name, or the last segment of its URL. */
export function propTitle(spec) {
  if (spec.name) return spec.name;
  return String(spec.url ?? '').split('/').filter(Boolean).pop() ?? '';
}

/** The snippet "复制" puts on the clipboard. */
export function placementSnippet(spec) {
  const a = spec.anchor.map((n) => Math.round(n * 1e4) / 1e4);
  return `widthRatio: ${fieldValue(spec, 'widthRatio')}, anchor: [${a.join(', ')}], `
    + `yawDeg: ${spec.yawDeg ?? 0}, pitchDeg: ${spec.pitchDeg ?? 0}, rollDeg: ${spec.rollDeg ?? 0}`;
}

function typing(doc) {
  const el = doc.activeElement;
  return Boolean(el) && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);
}

export class AlignmentBench {
  /**
   * @param {{
   *   doc?: Document, win?: Window, camera: import('three').PerspectiveCamera, scene: import('three').Scene,
   *   runtime: {root: object, localBounds: object, accessories: object},
   *   pose: {frozen: boolean, freeze: (on: boolean) => void, spin: number},
   *   lock: {hold: (name: string) => () => void}, onDone: () => void,
   *   clipboard?: {writeText: (text: string) => Promise<void>},
   * }} o
   */
  constructor({ doc = document, win = window, camera, scene, runtime, pose, lock, onDone, clipboard = win.navigator?.clipboard }) {
    this.doc = doc;
    this.win = win;
    this.camera = camera;
    this.scene = scene;
    this.runtime = runtime;
    this.manager = runtime.accessories;
    this.pose = pose;
    this.lock = lock;
    this.onDone = onDone;
    this.clipboard = clipboard;
    this.item = null;
    this.mode = 'edit';
    this.visible = false;
    this.drag = null;
    this.frames = 0;
    this.release = null;

    this.panel = createBenchPanel(doc, {
      onField: (key, value) => this.setField(key, value),
      onNudge: (key, sign) => this.nudgeField(key, sign * FIELDS.find((f) => f.key === key).step),
      onSpin: (deg) => this.setSpin(deg),
      onButton: (name) => this.button(name),
    });
    doc.body.appendChild(this.panel.el);
    this.lines = new ReferenceLines(doc, doc.body);
    this.crosshair = createCrosshair();
    scene.add(this.crosshair);

    this.onPointerDown = this.onPointerDown.bind(this);
    this.onPointerMove = this.onPointerMove.bind(this);
    this.onPointerUp = this.onPointerUp.bind(this);
    this.onKeyDown = this.onKeyDown.bind(this);
    // Capture on the window: a grab of the crosshair is taken before the page sees the press.
    win.addEventListener('pointerdown', this.onPointerDown, true);
    win.addEventListener('pointermove', this.onPointerMove, true);
    win.addEventListener('pointerup', this.onPointerUp, true);
    win.addEventListener('pointercancel', this.onPointerUp, true);
    doc.addEventListener('keydown', this.onKeyDown);
  }

  get spec() {
    return this.item?.spec ?? null;
  }

  open(item, mode = 'edit') {
    this.retarget(item, item.spec, mode);
    this.show();
  }

  /** Points the bench at `item`, placed from `spec`, in `mode`. */
  retarget(item, spec, mode = this.mode) {
    this.item = item;
    this.mode = mode === 'debug' ? 'debug' : 'edit';
    this.drag = null;
    if (spec !== item.spec) this.manager.place(item, spec);
    this.panel.setMode(this.mode);
    this.panel.setName(propTitle(item.spec));
    this.refresh();
  }

  show() {
    if (!this.item) return;
    this.visible = true;
    this.panel.el.hidden = false;
    this.crosshair.visible = true;
    this.release ??= this.lock.hold(LOCK_NAME);
    this.frames = 0;
    this.refresh();
  }

  hide() {
    this.visible = false;
    this.drag = null;
    this.panel.el.hidden = true;
    this.crosshair.visible = false;
    this.lines.hide();
    if (this.pose.frozen) this.setFrozen(false);
    this.release?.();
    this.release = null;
  }

  /** Hides the bench and hands back to the caller (save, settings page). */
  finish() {
    this.hide();
    this.onDone();
  }

  /** Sets one placement field; non-finite values are ignored. */
  setField(key, value) {
    if (!this.item) return false;
    const next = withField(this.item.spec, key, value);
    if (!next) return false;
    try {
      this.manager.place(this.item, next);
    } catch (error) {
      console.warn('[Lumo] 配饰对位失败', error);
      return false;
    }
    this.refresh();
    return true;
  }

  nudgeField(key, delta) {
    if (!this.item) return false;
    return this.setField(key, nudge(fieldValue(this.item.spec, key), delta));
  }

  setSpin(deg) {
    if (!Number.isFinite(deg)) return;
    this.pose.spin = normaliseSpin(deg);
    this.refresh();
  }

  setFrozen(on) {
    this.pose.freeze(on);
    this.panel.setFrozen(on);
  }

  button(name) {
    if (name === 'freeze') this.setFrozen(!this.pose.frozen);
    else if (name === 'head-top') this.setField('y', HEAD_TOP);
    else if (name === 'side') this.setSpin(sideViewSpin(this.pose.spin));
    else if (name === 'copy' && this.mode === 'debug') this.copy();
    else if (name === 'finish' && this.mode === 'edit') this.finish();
  }

  copy() {
    const text = placementSnippet(this.item.spec);
    this.panel.showCopied(text);
    console.info(`[Lumo] 配饰对位：${text}`);
    Promise.resolve(this.clipboard?.writeText(text)).catch((error) => console.warn('[Lumo] 剪贴板写入失败', error));
  }

  /** The frame the anchor lives in: the bone for `bone-origin`, else the model root. */
  reference() {
    return this.item.spec.mountMode === 'bone-origin' ? this.item.parent : this.runtime.root;
  }

  modelScale() {
    return this.runtime.root.getWorldScale(new Vector3()).x;
  }

  anchorWorld() {
    const reference = this.reference();
    reference.updateWorldMatrix(true, false);
    return _anchorWorld.fromArray(this.item.spec.anchor).applyMatrix4(reference.matrixWorld);
  }

  anchorScreen() {
    return toScreen(this.anchorWorld(), this.camera, this.win.innerWidth, this.win.innerHeight);
  }

  /** Moves the anchor by a world-space vector. */
  moveAnchor(worldDelta) {
    const local = this.manager.worldDeltaToAnchor(worldDelta, this.item);
    const [x, y, z] = this.item.spec.anchor;
    const next = { ...this.item.spec, anchor: [x + local.x, y + local.y, z + local.z] };
    try {
      this.manager.place(this.item, next);
    } catch (error) {
      console.warn('[Lumo] 配饰对位失败', error);
      return;
    }
    this.refresh();
  }

  onPointerDown(event) {
    if (!this.visible || event.button !== 0 || this.panel.contains(event.target)) return;
    const at = this.anchorScreen();
    if (!at || Math.hypot(event.clientX - at.x, event.clientY - at.y) > GRAB_RADIUS) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    this.drag = { x: event.clientX, y: event.clientY, pointerId: event.pointerId };
  }

  onPointerMove(event) {
    if (!this.drag || !this.visible) return;
    event.stopImmediatePropagation();
    const dx = event.clientX - this.drag.x;
    const dy = event.clientY - this.drag.y;
    if (dx === 0 && dy === 0) return;
    this.drag.x = event.clientX;
    this.drag.y = event.clientY;
    this.moveAnchor(dragDelta(this.camera, this.anchorWorld().clone(), dx, dy, this.win.innerHeight));
  }

  onPointerUp(event) {
    if (!this.drag) return;
    event.stopImmediatePropagation();
    this.drag = null;
  }

  onKeyDown(event) {
    if (!this.visible || typing(this.doc)) return;
    const action = keyAction(event, this.mode);
    if (!action) return;
    event.preventDefault();
    if (action.finish) this.finish();
    else if (action.spin) this.setSpin(this.pose.spin + action.spin);
    else this.nudgeField(action.field, action.delta);
  }

  refresh() {
    const spec = this.item?.spec;
    if (!spec) return;
    const values = Object.fromEntries(FIELDS.map((f) => [f.key, fieldValue(spec, f.key)]));
    this.panel.fill(values, this.pose.spin);
    this.panel.setName(propTitle(spec));
    this.panel.setReadout(readoutLines(measureProp(this.runtime.root, this.runtime.localBounds, this.item.prop)));
  }

  /** Frame step: the crosshair and reference lines follow the pet; the readout every 6th frame. */
  update() {
    if (!this.visible || !this.item) return;
    placeCrosshair(this.crosshair, this.reference(), this.item.spec.anchor, this.modelScale());
    const { innerWidth: w, innerHeight: h } = this.win;
    this.lines.update(this.runtime.root, referenceHeights(this.manager.petHeight), this.camera, w, h);
    this.frames += 1;
    if (this.frames % READOUT_EVERY === 0) {
      this.panel.setReadout(readoutLines(measureProp(this.runtime.root, this.runtime.localBounds, this.item.prop)));
    }
  }

  dispose() {
    this.hide();
    this.win.removeEventListener('pointerdown', this.onPointerDown, true);
    this.win.removeEventListener('pointermove', this.onPointerMove, true);
    this.win.removeEventListener('pointerup', this.onPointerUp, true);
    this.win.removeEventListener('pointercancel', this.onPointerUp, true);
    this.doc.removeEventListener('keydown', this.onKeyDown);
    this.panel.dispose();
    this.lines.dispose();
    disposeCrosshair(this.crosshair);
    this.item = null;
  }
}

export { TITLE };
