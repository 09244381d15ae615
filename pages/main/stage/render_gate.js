// Decides whether a frame needs drawing. The picture follows from the visible
// objects' world matrices, the lights, the materials and their shader inputs (the face
// cells and gaze), the camera and the canvas size. Their values at the last drawn
// frame are kept; a frame whose values all lie within a small tolerance of those
// shows nothing new and is not drawn. Comparing against the last drawn frame (not the
// last frame) lets a slow drift draw once it adds up. The frame allocates nothing.

/** Largest change of any value (matrix element, colour, uniform) that draws nothing new. */
export const TOLERANCE = 1e-5;

const INITIAL_VALUES = 4096;

export class RenderGate {
  constructor() {
    this.next = new Float64Array(INITIAL_VALUES);
    this.drawn = new Float64Array(INITIAL_VALUES);
    this.drawnCount = -1;
    this.count = 0;
    this.differs = true;
    this.forced = true;
    this.uniformLists = new WeakMap();
    this.visit = this.visit.bind(this);
    this.draws = 0;
    this.skips = 0;
  }

  /** The next frame draws whatever its values are (a cleared canvas, a resumed loop). */
  invalidate() {
    this.forced = true;
  }

  /**
   * True when the frame shows something the last drawn frame did not; the values it
   * shows then become the ones later frames are held against.
   */
  needsDraw(scene, camera, width, height) {
    scene.updateMatrixWorld();
    if (camera.parent === null) camera.updateMatrixWorld();
    this.count = 0;
    this.differs = this.forced;
    this.push(width);
    this.push(height);
    this.pushArray(camera.matrixWorld.elements);
    this.pushArray(camera.projectionMatrix.elements);
    scene.traverseVisible(this.visit);
    if (this.count !== this.drawnCount) this.differs = true;
    if (!this.differs) {
      this.skips += 1;
      return false;
    }
    const { drawn } = this;
    this.drawn = this.next;
    this.next = drawn.length >= this.drawn.length ? drawn : new Float64Array(this.drawn.length);
    this.drawnCount = this.count;
    this.forced = false;
    this.draws += 1;
    return true;
  }

  push(value) {
    const i = this.count;
    if (i >= this.next.length) {
      const grown = new Float64Array(this.next.length * 2);
      grown.set(this.next);
      this.next = grown;
      this.differs = true;
    }
    this.next[i] = value;
    this.count = i + 1;
    if (!this.differs && !(Math.abs(this.drawn[i] - value) <= TOLERANCE)) this.differs = true;
  }

  pushArray(values) {
    for (let i = 0; i < values.length; i += 1) this.push(values[i]);
  }

  visit(object) {
    this.push(object.id);
    this.pushArray(object.matrixWorld.elements);
    if (object.isLight) {
      this.pushColor(object.color);
      this.push(object.intensity);
      if (object.groundColor) this.pushColor(object.groundColor);
      if (object.target) this.pushArray(object.target.matrixWorld.elements);
    }
    if (object.morphTargetInfluences) this.pushArray(object.morphTargetInfluences);
    const { material } = object;
    if (!material) return;
    if (Array.isArray(material)) {
      for (let i = 0; i < material.length; i += 1) this.pushMaterial(material[i]);
    } else {
      this.pushMaterial(material);
    }
  }

  pushColor(color) {
    this.push(color.r);
    this.push(color.g);
    this.push(color.b);
  }

  pushMaterial(material) {
    this.push(material.id);
    this.push(material.version);
    this.push(material.visible ? 1 : 0);
    this.push(material.opacity);
    if (material.color) this.pushColor(material.color);
    if (material.map) this.push(material.map.version);
    const uniforms = this.uniformsOf(material);
    for (let i = 0; i < uniforms.length; i += 1) this.pushValue(uniforms[i].value);
  }

  /** The material's own shader inputs (the face patches'), listed once per material. */
  uniformsOf(material) {
    let list = this.uniformLists.get(material);
    if (!list) {
      const own = material.userData?.lumoUniforms;
      list = own ? Object.values(own) : [];
      this.uniformLists.set(material, list);
    }
    return list;
  }

  pushValue(value) {
    if (typeof value === 'number') this.push(value);
    else if (typeof value === 'boolean') this.push(value ? 1 : 0);
    else if (Array.isArray(value) || ArrayBuffer.isView(value)) this.pushArray(value);
    else if (value?.isTexture) { this.push(value.id); this.push(value.version); }
    else if (value?.isColor) this.pushColor(value);
    else if (value?.elements) this.pushArray(value.elements);
    else if (value?.isVector2) { this.push(value.x); this.push(value.y); }
    else if (value?.isVector3) { this.push(value.x); this.push(value.y); this.push(value.z); }
  }
}
