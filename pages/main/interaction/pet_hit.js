// Is a point of the window on the pet? A ray from the camera through the point, cast
// against the stage group and everything under it. Props that are hidden right now
// (a hat taken off, work props outside a work session) are not the pet: what the
// user cannot see does not catch their clicks. Skinned meshes are cast in their
// current pose, so the answer follows the pet on screen.
import { Raycaster, Vector2 } from 'three';

const _ndc = new Vector2();
const _hits = [];
const raycaster = new Raycaster();

function shown(object) {
  for (let o = object; o; o = o.parent) if (!o.visible) return false;
  return true;
}

/** True when the CSS-pixel point (x, y) of a W × H view hits a shown object under `root`. */
export function hitsPet(root, camera, x, y, width, height) {
  if (!root || !(width > 0) || !(height > 0)) return false;
  _ndc.set((x / width) * 2 - 1, -(y / height) * 2 + 1);
  root.updateWorldMatrix(true, true);
  raycaster.setFromCamera(_ndc, camera);
  _hits.length = 0;
  raycaster.intersectObject(root, true, _hits);
  let hit = false;
  for (let i = 0; i < _hits.length && !hit; i += 1) hit = shown(_hits[i].object);
  _hits.length = 0;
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
