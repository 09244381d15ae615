// A character on stage: its loaded assets turned into a prepared, scaled model with
// its face, head-look, animation actions and behaviour controller.
import { AnimationMixer, Box3, Matrix4, Vector3 } from 'three';
import { BehaviourController } from '../behaviour/behaviour.js';
import { HeadLook } from '../behaviour/head_look.js';
import { showExpressionReview } from '../face/expression_review.js';
import { ExpressionController } from '../face/expressions.js';
import { loadCharacterAssets } from './asset_loader.js';
import { enableEightWeights } from './eight_weights.js';
import { prepareMaterials } from './materials.js';

export const INIT_TWICE = '角色实例不可重复初始化；请创建新实例';
export const CANCELLED = '角色实例已取消';

const _corner = new Vector3();
const _inverse = new Matrix4();

function roleClips(profile) {
  const a = profile.animations;
  return {
    idle: a.idle,
    click: a.click,
    work: a.work.clip,
    companion: a.companionPlaceholder,
    sleep: a.sleep ?? a.companionPlaceholder,
  };
}

export class CharacterRuntime {
  /** @param {object} profile @param {{loadAssets?: Function, manualExpressions?: boolean}} [options] */
  constructor(profile, { loadAssets = loadCharacterAssets, manualExpressions = false } = {}) {
    this.profile = profile;
    this.loadAssets = loadAssets;
    this.expressions = new ExpressionController();
    this.headLook = new HeadLook();
    this.accessories = null; // mounted by the accessory manager once it exists
    this.materials = [];
    this.actions = null;
    this.assets = null;
    this.root = null;
    this.mixer = null;
    this.displayBounds = null;
    this.localBounds = null;
    this.behaviour = null;
    this.manualExpressions = manualExpressions;
    this.started = false;
    this.disposed = false;
  }

  get busy() {
    return Boolean(this.behaviour && this.behaviour.state !== 'idle');
  }

  get realWorkActive() {
    return Boolean(this.behaviour?.isRealWorkActive(this.profile.accessories.workPropsClip));
  }

  async initialize() {
    if (this.started || this.disposed) throw new Error(INIT_TWICE);
    this.started = true;
    try {
      const assets = await this.loadAssets(this.profile);
      if (this.disposed) {
        assets.dispose();
        throw new Error(CANCELLED);
      }
      this.assets = assets;
      this.build(assets);
    } catch (error) {
      this.dispose();
      throw error;
    }
  }

  build(assets) {
    const { profile } = this;
    const root = assets.gltf.scene;
    this.root = root;
    this.materials = prepareMaterials(root, profile.display.legacyBodyCorrection);
    this.expressions.attach(root, profile, assets.textures, assets.expressions);
    if (this.manualExpressions && typeof document !== 'undefined') {
      this.expressions.attachReview(showExpressionReview(document, this.expressions));
    }
    enableEightWeights(root);
    root.rotation.set(...profile.display.rotation);
    root.updateMatrixWorld(true);

    const box = new Box3().setFromObject(root, true);
    const height = box.max.y - box.min.y;
    if (!Number.isFinite(height) || height <= 0) throw new Error(`[${profile.id}] 模型包围盒无效`);
    const s = (profile.display.targetHeight * profile.display.scaleCorrection) / height;
    const centre = box.getCenter(new Vector3());
    root.position.copy(centre).multiplyScalar(-s);
    root.scale.setScalar(s);
    root.updateMatrixWorld(true);
    this.displayBounds = new Box3().setFromObject(root, true);
    this.localBounds = this.displayBounds.clone().applyMatrix4(_inverse.copy(root.matrixWorld).invert());

    this.headLook.init(root, assets.gltf.animations, profile.display.headBone);
    this.mixer = new AnimationMixer(root);
    const byName = new Map(assets.gltf.animations.map((clip) => [clip.name, clip]));
    this.actions = {};
    for (const [role, name] of Object.entries(roleClips(profile))) {
      this.actions[role] = this.mixer.clipAction(byName.get(name).clone());
    }
    this.behaviour = new BehaviourController({
      mixer: this.mixer,
      actions: this.actions,
      expressions: assets.expressions,
      applyExpressions: (cells, autoBlink, reset) => this.applyExpressions(cells, autoBlink, reset),
      preparePose: () => this.headLook.preUpdate(),
    });
  }

  applyExpressions(cells, autoBlink, reset) {
    if (this.manualExpressions) return;
    const e = this.expressions;
    if (reset) e.resetForAction();
    e.setState(cells[0], cells[1], cells[2]);
    e.setAutoBlink(autoBlink);
    if (reset) e.update(0);
  }

  setViewport(width, height) {
    this.headLook.setViewport(width, height);
    this.expressions.setViewport(width, height);
  }

  setCursor(x, y) {
    this.headLook.setCursor(x, y);
    this.expressions.setCursor(x, y);
  }

  update(dt, camera) {
    if (!this.behaviour) return;
    this.headLook.preUpdate();
    this.behaviour.update(dt);
    this.headLook.update(dt, camera, this.busy);
    this.expressions.update(dt);
    this.accessories?.update(dt);
  }

  /**
   * The on-screen rectangle of the model's rest bounds, or null before initialisation;
   * written into `out` when given (the frame passes its own, so nothing is allocated).
   */
  screenRect(camera, width, height, out = {}) {
    if (!this.localBounds || !this.root) return null;
    const { min, max } = this.localBounds;
    let left = Infinity; let right = -Infinity; let top = Infinity; let bottom = -Infinity;
    this.root.updateWorldMatrix(true, false);
    for (let i = 0; i < 8; i += 1) {
      _corner.set(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
      _corner.applyMatrix4(this.root.matrixWorld).project(camera);
      const x = ((_corner.x + 1) * width) / 2;
      const y = ((1 - _corner.y) * height) / 2;
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
    out.left = left; out.right = right; out.top = top; out.bottom = bottom;
    out.centreX = (left + right) / 2; out.centreY = (top + bottom) / 2;
    return out;
  }

  play(role, loop = true) {
    this.behaviour?.preview(role, loop);
  }

  requestClick() {
    return this.behaviour ? this.behaviour.requestClick() : false;
  }

  syncCompanion(session) {
    this.behaviour?.syncCompanion(session);
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.behaviour?.dispose();
    this.headLook.dispose();
    if (this.mixer && this.root) {
      this.mixer.stopAllAction();
      this.mixer.uncacheRoot(this.root);
    }
    this.accessories?.dispose();
    this.expressions.dispose();
    this.root?.removeFromParent();
    this.assets?.dispose();
    this.root = null;
    this.mixer = null;
    this.displayBounds = null;
    this.localBounds = null;
    this.materials = [];
    this.actions = null;
    this.behaviour = null;
    this.assets = null;
  }
}
