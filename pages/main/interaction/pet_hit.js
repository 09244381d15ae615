// Is a point of the window on the pet? A ray from the camera through the point, cast
// against the stage group and everything under it. Props that are hidden right now
// (a hat taken off, work props outside a work session) are not the pet: what the
// user cannot see does not catch their clicks. Skinned meshes are cast in their
// current pose, so the answer follows the pet on screen.
import { Raycaster, Vector2 } from 'three';
import { canCastPosed, castPosed } from './posed_cast.js';

const _ndc = new Vector2();
const _hits = [];
const _shown = [];
const raycaster = new Raycaster();

// Only what is drawn is cast against: a hidden subtree is skipped whole, so hidden props
// cost nothing.
function collectShown(object, out) {
  if (!object.visible) return;
  out.push(object);
  const { children } = object;
  for (let i = 0; i < children.length; i += 1) collectShown(children[i], out);
}

/** True when the CSS-pixel point (x, y) of a W × H view hits a shown object under `root`. */
export function hitsPet(root, camera, x, y, width, height) {
  if (!root || !(width > 0) || !(height > 0)) return false;
  _ndc.set((x / width) * 2 - 1, -(y / height) * 2 + 1);
  root.updateWorldMatrix(true, true);
  raycaster.setFromCamera(_ndc, camera);
  collectShown(root, _shown);
  let hit = false;
  for (let i = 0; i < _shown.length && !hit; i += 1) {
    const object = _shown[i];
    if (!object.layers.test(raycaster.layers)) continue;
    if (canCastPosed(object)) {
      hit = castPosed(object, raycaster.ray);
    } else {
      object.raycast(raycaster, _hits);
      hit = _hits.length > 0;
      _hits.length = 0;
    }
  }
  _shown.length = 0;
  return hit;
}

/**
 * The page's hit test: false until the start-up character is ready, then a ray cast
 * against the stage group.
 */
export function petHitTest({ stage, characters, win = window }) {
  return (x, y) => characters.started === true
    && hitsPet(stage.group, stage.camera, x, y, win.innerWidth, win.innerHeight);
}
