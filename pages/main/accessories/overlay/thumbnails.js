// Pictures of the props for the settings overlay's cards: each prop drawn once, on its
// own, by a small offscreen renderer, and kept by accessory id. The first failure turns
// them off for the page's life (the cards fall back to an icon).
import {
  Box3, DirectionalLight, HemisphereLight, MathUtils, NeutralToneMapping, PerspectiveCamera, Scene, Vector3, WebGLRenderer,
} from 'three';
import { clone as cloneObject } from 'three/addons/utils/SkeletonUtils.js';

export const THUMB_FAILED = '[Lumo] 缩略图渲染失败，改用占位图标';
const VIEW = new Vector3(0.35, 0.42, 1).normalize();

/** Where the camera sits for a prop of `box` centred on the origin. */
export function thumbnailCameraPosition(box) {
  const size = box.getSize(new Vector3());
  const extent = Math.max(size.x, size.y, size.z) || 1;
  const distance = (extent * 0.5) / Math.tan(MathUtils.degToRad(14));
  return VIEW.clone().multiplyScalar(distance * 1.18);
}

export class Thumbnails {
  /** @param {{createRenderer?: () => object}} [o] the offscreen renderer (a WebGL one unless told) */
  constructor({ createRenderer } = {}) {
    this.createRenderer = createRenderer ?? (() => {
      const renderer = new WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true });
      renderer.setClearColor(0x000000, 0);
      renderer.toneMapping = NeutralToneMapping;
      return renderer;
    });
    this.cache = new Map();
    this.off = false;
    this.renderer = null;
    this.scene = null;
    this.camera = null;
  }

  #setUp() {
    if (this.renderer) return;
    this.renderer = this.createRenderer();
    this.renderer.setPixelRatio(2);
    this.renderer.setSize(128, 128, false);
    const scene = new Scene();
    scene.add(new HemisphereLight(0xffffff, 0xbfc8d8, 2.4));
    const key = new DirectionalLight(0xffffff, 2.2);
    key.position.set(2, 3, 4);
    const fill = new DirectionalLight(0xffffff, 1.2);
    fill.position.set(-3, 1, -2);
    scene.add(key, fill);
    this.scene = scene;
    this.camera = new PerspectiveCamera(28, 1, 0.01, 200);
  }

  /**
   * A PNG data URL of the prop, or null once thumbnails are off.
   * @param {string} id @param {object} prop @param {{scale: object, position: object}} loaded
   */
  thumbnail(id, prop, loaded, size = 128) {
    if (this.cache.has(id)) return this.cache.get(id);
    if (this.off) return null;
    let copy = null;
    try {
      this.#setUp();
      this.renderer.setSize(size, size, false);
      copy = cloneObject(prop);
      copy.visible = true;
      copy.scale.copy(loaded.scale);
      copy.position.copy(loaded.position);
      copy.updateMatrixWorld(true);
      const box = new Box3().setFromObject(copy, true);
      copy.position.sub(box.getCenter(new Vector3()));
      this.scene.add(copy);
      this.camera.position.copy(thumbnailCameraPosition(box));
      this.camera.lookAt(0, 0, 0);
      this.renderer.render(this.scene, this.camera);
      const url = this.renderer.domElement.toDataURL('image/png');
      this.cache.set(id, url);
      return url;
    } catch (error) {
      console.warn(THUMB_FAILED, error);
      this.off = true;
      return null;
    } finally {
      if (copy) this.scene?.remove(copy);
    }
  }

  forget(id) {
    this.cache.delete(id);
  }

  dispose() {
    this.renderer?.dispose();
    this.renderer = null;
    this.cache.clear();
  }
}
