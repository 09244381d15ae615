// Minimal pointer path onto the pet: a primary click that lands on the model asks
// for the click reaction. Picking runs against the CPU-skinned meshes, so it follows
// the pose on screen.
import { Raycaster, Vector2 } from 'three';

const _ndc = new Vector2();
const raycaster = new Raycaster();

/** True when the CSS-pixel point (x, y) of a W × H view hits a mesh under `root`. */
export function hitsModel(root, camera, x, y, width, height) {
  if (!root) return false;
  _ndc.set((x / width) * 2 - 1, 1 - (y / height) * 2);
  raycaster.setFromCamera(_ndc, camera);
  return raycaster.intersectObject(root, true).length > 0;
}

/** Listens for primary clicks on `element`; calls `onPetClick` when one hits the running model. */
export function installClickPick({ element, stage, win = window, onPetClick }) {
  const onClick = (event) => {
    if (event.button !== 0) return;
    const root = stage.runtime?.root;
    if (!root) return;
    root.updateWorldMatrix(true, true);
    if (hitsModel(root, stage.camera, event.clientX, event.clientY, win.innerWidth, win.innerHeight)) onPetClick();
  };
  element.addEventListener('click', onClick);
  return () => element.removeEventListener('click', onClick);
}
