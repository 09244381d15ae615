// Minimal pointer path onto the pet: a primary click that lands on the model asks
// for the click reaction. Picking runs against the CPU-skinned meshes, so it follows
// the pose on screen.
import { Raycaster, Vector2 } from 'three';

const _ndc = new Vector2();
const _hits = [];
const raycaster = new Raycaster();

/** True when the CSS-pixel point (x, y) of a W × H view hits a mesh under `root`. */
export function hitsModel(root, camera, x, y, width, height) {
  if (!root) return false;
  _ndc.set((x / width) * 2 - 1, 1 - (y / height) * 2);
  raycaster.setFromCamera(_ndc, camera);
  _hits.length = 0;
  raycaster.intersectObject(root, true, _hits);
  const hit = _hits.length > 0;
  _hits.length = 0;
  return hit;
}

/** Listens for primary clicks on `element`; calls `onPetClick` when one hits the running model. */
export class ClickPick {
  /** @param {{element: EventTarget, stage: {runtime: object|null, camera: object}, win?: Window, onPetClick: () => void}} o */
  constructor({ element, stage, win = window, onPetClick }) {
    this.element = element;
    this.stage = stage;
    this.win = win;
    this.onPetClick = onPetClick;
    this.onClick = this.onClick.bind(this);
    element.addEventListener('click', this.onClick);
  }

  onClick(event) {
    if (event.button !== 0) return;
    const root = this.stage.runtime?.root;
    if (!root) return;
    root.updateWorldMatrix(true, true);
    if (hitsModel(root, this.stage.camera, event.clientX, event.clientY, this.win.innerWidth, this.win.innerHeight)) {
      this.onPetClick();
    }
  }

  dispose() {
    this.element.removeEventListener('click', this.onClick);
  }
}
