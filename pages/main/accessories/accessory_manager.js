// The props of one character runtime: loaded from the asset table or from imported
// bytes, sized relative to the pet, hung on a bone (or the model root) through a holder
// that cancels the bone's scale and rotation, and their own clips played at the fitted size.
import { AnimationMixer, Box3, Euler, Group, MathUtils, Matrix4, Quaternion, Vector3 } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { assetUrl } from '../../shared/characters.js';
import { normalizeNodeName } from '../../shared/node_names.js';
import { checkTriangles, parseModel } from './model_file.js';

export const NOT_INITIALISED = '配件系统还没初始化：先在模型加载后调 init(model)';
export const CANCELLED = '角色已销毁，取消配饰加载';
export const BAD_SCALE = '道具整体缩放必须为正数';
export const BAD_PLACEMENT = '道具挂点和角度必须是有限数字';

const _box = new Box3();
const _size = new Vector3();
const _centre = new Vector3();
const _relative = new Matrix4();
const _inverse = new Matrix4();
const _pos = new Vector3();
const _quat = new Quaternion();
const _scale = new Vector3();
const _euler = new Euler();
const _offset = new Quaternion();

const boneKey = (name) => normalizeNodeName(name).toLowerCase();

/** Releases the GPU-side resources of a loaded prop. */
export function disposeObject(object) {
  const seen = new Set();
  const once = (thing) => thing && !seen.has(thing) && seen.add(thing);
  object.traverse((o) => {
    if (once(o.geometry)) o.geometry.dispose();
    for (const material of Array.isArray(o.material) ? o.material : [o.material]) {
      if (!once(material)) continue;
      for (const value of Object.values(material)) if (value?.isTexture && once(value)) value.dispose();
      material.dispose();
    }
    if (once(o.skeleton)) o.skeleton.dispose();
  });
}

function finitePlacement(spec) {
  const angles = [spec.yawDeg ?? 0, spec.pitchDeg ?? 0, spec.rollDeg ?? 0];
  return [...spec.anchor, ...angles].every((n) => typeof n === 'number' && Number.isFinite(n));
}

export class AccessoryManager {
  /** @param {{loadUrl?: (url: string) => Promise<object>}} [o] how a bundled prop is fetched and parsed */
  constructor({ loadUrl = (url) => new GLTFLoader().loadAsync(assetUrl(url)) } = {}) {
    this.loadUrl = loadUrl;
    this.context = null;
    this.items = [];
    this.generation = 0;
  }

  /** Binds the manager to a model root (after the model is loaded and scaled). */
  init(root) {
    this.generation += 1;
    // Measured off stage: skinned bounds under a scaled parent do not divide back cleanly.
    const parent = root.parent;
    parent?.remove(root);
    root.updateMatrixWorld(true);
    const box = new Box3().setFromObject(root, true);
    const worldScale = root.getWorldScale(new Vector3());
    parent?.add(root);
    root.updateWorldMatrix(true, true);
    this.context = {
      root,
      modelScale: root.scale.x || 1,
      petHeight: (box.max.y - box.min.y) / (worldScale.y || 1),
    };
  }

  /** The pet's height in model units. */
  get petHeight() {
    return this.context?.petHeight ?? 0;
  }

  findBone(name) {
    const key = boneKey(name);
    const found = [];
    this.context.root.traverse((o) => { if (o.isBone && boneKey(o.name) === key) found.push(o); });
    if (found.length > 1) throw new Error(`挂点「${name}」匹配到多个骨骼，已跳过`);
    if (found.length === 0) throw new Error(`找不到挂点 ${name}`);
    return found[0];
  }

  /** Loads and mounts a prop; resolves with the mounted item. */
  async add(spec, bytes) {
    if (!this.context) throw new Error(NOT_INITIALISED);
    const { generation } = this;
    const { root } = this.context;
    // A prop of the scene slot has no bone: it hangs from the model root.
    const parent = spec.mountMode === 'scene' || spec.bone === null ? root : this.findBone(spec.bone);
    const gltf = bytes ? await parseModel(bytes) : await this.loadUrl(spec.url);
    const prop = gltf.scene;
    if (generation !== this.generation || !this.context) {
      disposeObject(prop);
      throw new Error(CANCELLED);
    }
    try {
      checkTriangles(prop);
    } catch (error) {
      disposeObject(prop);
      throw error;
    }
    const label = spec.name || spec.url;
    prop.updateMatrixWorld(true);
    const rawWidth = _box.setFromObject(prop, true).getSize(_size).x;
    if (!(rawWidth > 0)) {
      disposeObject(prop);
      throw new Error(`道具「${label}」没有可测量的宽度`);
    }
    const holder = new Group();
    holder.name = `accessory:${label}`;
    holder.add(prop);
    const item = {
      spec, holder, prop, parent,
      mixer: null, actions: [],
      animScale: 1,
      loadedScale: prop.scale.clone(),
      loadedPosition: prop.position.clone(),
      rawWidth,
      conditionVisible: !spec.activityOnly,
    };
    try {
      this.place(item, spec);
    } catch (error) {
      disposeObject(prop);
      throw error;
    }
    parent.add(holder);
    if (gltf.animations?.length) {
      item.mixer = new AnimationMixer(prop);
      item.actions = gltf.animations.map((clip) => item.mixer.clipAction(clip));
      if (!spec.activityOnly) for (const action of item.actions) action.play();
    }
    this.items.push(item);
    return item;
  }

  /** Sizes and positions a mounted prop from `spec`. */
  place(item, spec) {
    const { root, petHeight } = this.context;
    const { prop, holder, parent } = item;
    if (!finitePlacement(spec)) throw new Error(BAD_PLACEMENT);
    prop.scale.copy(item.loadedScale);
    prop.position.copy(item.loadedPosition);
    const s = spec.sourceScale !== undefined ? spec.sourceScale : (petHeight * spec.widthRatio) / item.rawWidth;
    if (!Number.isFinite(s) || s <= 0) throw new Error(BAD_SCALE);
    prop.scale.multiplyScalar(s);
    item.animScale = s;

    const standing = !spec.mountMode;
    if (standing) {
      // Measure the prop on its own, then stand it on the anchor.
      const from = prop.parent;
      from?.remove(prop);
      prop.updateMatrixWorld(true);
      _box.setFromObject(prop, true).getCenter(_centre);
      prop.position.x -= _centre.x;
      prop.position.z -= _centre.z;
      prop.position.y -= _box.min.y;
      from?.add(prop);
    }

    root.updateWorldMatrix(true, false);
    parent.updateWorldMatrix(true, false);
    if (standing) {
      holder.position.fromArray(spec.anchor).applyMatrix4(root.matrixWorld);
      parent.worldToLocal(holder.position);
    } else {
      holder.position.fromArray(spec.anchor);
    }
    _relative.multiplyMatrices(_inverse.copy(root.matrixWorld).invert(), parent.matrixWorld);
    _relative.decompose(_pos, _quat, _scale);
    holder.scale.set(1 / _scale.x, 1 / _scale.y, 1 / _scale.z);
    _euler.set(
      MathUtils.degToRad(spec.pitchDeg ?? 0), MathUtils.degToRad(spec.yawDeg ?? 0), MathUtils.degToRad(spec.rollDeg ?? 0), 'YXZ',
    );
    _offset.setFromEuler(_euler);
    if (spec.mountMode === 'bone-origin') holder.quaternion.copy(_offset);
    else holder.quaternion.copy(_quat.invert()).multiply(_offset);
    item.spec = spec;
    prop.visible = spec.enabled !== false && item.conditionVisible;
  }

  /** Advances the props' own clips; clips that key the root scale play relative to the fitted size. */
  update(dt) {
    const { items } = this;
    for (let i = 0; i < items.length; i += 1) {
      const item = items[i];
      if (!item.mixer) continue;
      item.prop.scale.divideScalar(item.animScale);
      item.mixer.update(dt);
      item.prop.scale.multiplyScalar(item.animScale);
    }
  }

  find(id) {
    return this.items.find((item) => item.spec.id === id) ?? null;
  }

  list() {
    return [...this.items];
  }

  setEnabled(id, on) {
    const item = this.find(id);
    if (!item) return;
    item.spec.enabled = on;
    item.prop.visible = on && item.conditionVisible;
  }

  /** The activity condition: a change shows the prop with its clips from the start, or hides and stops them. */
  setVisible(id, on) {
    const item = this.find(id);
    if (!item || item.conditionVisible === on) return;
    item.conditionVisible = on;
    for (const action of item.actions) {
      if (on) action.reset().play();
      else action.stop().reset();
    }
    item.prop.visible = on && item.spec.enabled !== false;
  }

  remove(id) {
    const i = this.items.findIndex((item) => item.spec.id === id);
    if (i < 0) return;
    const [item] = this.items.splice(i, 1);
    if (item.mixer) {
      item.mixer.stopAllAction();
      item.mixer.uncacheRoot(item.prop);
    }
    disposeObject(item.prop);
    item.holder.removeFromParent();
  }

  /** A world-space vector expressed in the frame the item's anchor lives in. */
  worldDeltaToAnchor(vector, item) {
    const reference = item.spec.mountMode === 'bone-origin' ? item.parent : this.context.root;
    reference.updateWorldMatrix(true, false);
    reference.matrixWorld.decompose(_pos, _quat, _scale);
    return vector.clone().applyQuaternion(_quat.invert()).divideScalar(_scale.x || 1);
  }

  dispose() {
    for (const item of [...this.items]) this.remove(item.spec.id);
    this.generation += 1;
    this.context = null;
  }
}
