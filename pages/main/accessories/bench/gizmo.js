// What the bench draws over the pet: the crosshair at the prop's anchor (three axis
// lines and a small octahedron, drawn over everything) and the dashed reference lines
// at the feet, the head top and the ear tips, with their labels.
import {
  BufferGeometry, Float32BufferAttribute, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial,
  OctahedronGeometry, Quaternion, Vector3,
} from 'three';
import { HEAD_TOP } from './fields.js';

export const AXIS_HALF = 0.075;
export const REFERENCE_HALF = 0.32;
const SVG = 'http://www.w3.org/2000/svg';
const LABEL_GAP = 17; // px between the tops of two labels

const _q = new Quaternion();
const _s = new Vector3();
const _p = new Vector3();
const _right = new Vector3();
const _a = new Vector3();
const _b = new Vector3();
const _toPoint = new Vector3();
const _ndc = new Vector3();
const _camPos = new Vector3();
const _forward = new Vector3();

function axis(from, to, color) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([...from, ...to], 3));
  const line = new LineSegments(geometry, new LineBasicMaterial({ color, depthTest: false, depthWrite: false, transparent: true }));
  line.renderOrder = 999;
  return line;
}

/** The crosshair: a group placed in world space every frame. */
export function createCrosshair() {
  const group = new Group();
  group.name = 'accessory-bench:crosshair';
  const h = AXIS_HALF;
  group.add(
    axis([-h, 0, 0], [h, 0, 0], 0xff4d6d),
    axis([0, -h, 0], [0, h, 0], 0x49e07a),
    axis([0, 0, -h], [0, 0, h], 0x4d9bff),
  );
  const core = new Mesh(
    new OctahedronGeometry(0.02),
    new MeshBasicMaterial({ color: 0xffe14d, depthTest: false, depthWrite: false, transparent: true }),
  );
  core.renderOrder = 1000;
  group.add(core);
  group.visible = false;
  return group;
}

/** Puts the crosshair at `anchor` in `reference`'s frame, turned like it, scaled by `scale`. */
export function placeCrosshair(group, reference, anchor, scale) {
  reference.updateWorldMatrix(true, false);
  group.position.fromArray(anchor).applyMatrix4(reference.matrixWorld);
  reference.matrixWorld.decompose(_p, _q, _s);
  group.quaternion.copy(_q);
  group.scale.setScalar(scale);
  group.updateMatrixWorld(true);
  return group.position;
}

export function disposeCrosshair(group) {
  group.removeFromParent();
  group.traverse((o) => {
    o.geometry?.dispose();
    o.material?.dispose();
  });
}

/** A world point in CSS pixels, or null when it lies behind the camera. */
export function toScreen(point, camera, width, height) {
  camera.updateMatrixWorld();
  camera.getWorldPosition(_camPos);
  camera.getWorldDirection(_forward);
  if (_toPoint.copy(point).sub(_camPos).dot(_forward) <= 0) return null;
  _ndc.copy(point).project(camera);
  return { x: ((_ndc.x + 1) * width) / 2, y: ((1 - _ndc.y) * height) / 2 };
}

/** The three reference heights (model units) with their labels. */
export function referenceHeights(petHeight) {
  return [
    { height: 0, label: '脚底 0' },
    { height: HEAD_TOP, label: `头顶 ${HEAD_TOP}` },
    { height: petHeight, label: `角尖 ${petHeight.toFixed(3)}` },
  ];
}

/** The dashed reference lines: an SVG layer and a label per line, over the stage. */
export class ReferenceLines {
  constructor(doc, parent) {
    this.svg = doc.createElementNS(SVG, 'svg');
    this.svg.setAttribute('class', 'acc-bench-lines');
    this.lines = [];
    this.labels = [];
    for (let i = 0; i < 3; i += 1) {
      const line = doc.createElementNS(SVG, 'line');
      this.svg.appendChild(line);
      this.lines.push(line);
      const label = doc.createElement('div');
      label.className = 'acc-bench-line-label';
      parent.appendChild(label);
      this.labels.push(label);
    }
    parent.appendChild(this.svg);
    this.hide();
  }

  /** Draws the lines of `heights` for the model `root` seen by `camera`. */
  update(root, heights, camera, width, height) {
    root.updateWorldMatrix(true, false);
    const scale = root.getWorldScale(_s).x;
    _right.setFromMatrixColumn(camera.matrixWorld, 0).normalize().multiplyScalar(REFERENCE_HALF * scale);
    this.svg.style.display = '';
    const placed = [];
    heights.forEach(({ height: y, label }, i) => {
      _p.set(0, y, 0).applyMatrix4(root.matrixWorld);
      const a = toScreen(_a.copy(_p).sub(_right), camera, width, height);
      const b = toScreen(_b.copy(_p).add(_right), camera, width, height);
      const line = this.lines[i];
      const tag = this.labels[i];
      if (!a || !b) {
        line.style.display = 'none';
        tag.style.display = 'none';
        return;
      }
      line.style.display = '';
      line.setAttribute('x1', a.x.toFixed(1));
      line.setAttribute('y1', a.y.toFixed(1));
      line.setAttribute('x2', b.x.toFixed(1));
      line.setAttribute('y2', b.y.toFixed(1));
      const right = a.x > b.x ? a : b;
      // Close heights (the head top and the ear tips) keep their labels apart.
      let top = right.y - 8;
      for (const other of placed) if (Math.abs(other - top) < LABEL_GAP) top = other + (top < other ? -LABEL_GAP : LABEL_GAP);
      placed.push(top);
      tag.style.display = '';
      tag.textContent = label;
      tag.style.transform = `translate(${(right.x + 6).toFixed(1)}px, ${top.toFixed(1)}px)`;
    });
  }

  hide() {
    this.svg.style.display = 'none';
    for (const tag of this.labels) tag.style.display = 'none';
  }

  dispose() {
    this.svg.remove();
    for (const tag of this.labels) tag.remove();
  }
}
