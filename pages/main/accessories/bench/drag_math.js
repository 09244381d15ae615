// Dragging in the camera plane: how far a pixel of pointer movement goes in the world
// at the depth of the point being dragged.
import { MathUtils, Vector3 } from 'three';

const _forward = new Vector3();
const _right = new Vector3();
const _up = new Vector3();
const _offset = new Vector3();

/** World units covered by one CSS pixel at `depth` in front of a camera of `fovDeg` (vertical). */
export function worldUnitsPerPixel(fovDeg, depth, viewHeight) {
  return (2 * Math.tan(MathUtils.degToRad(fovDeg) / 2) * depth) / viewHeight;
}

/**
 * The world-space move of a point at `worldPoint` dragged by (dx, dy) CSS pixels
 * (y grows downwards) on a view `viewHeight` pixels tall.
 */
export function dragDelta(camera, worldPoint, dx, dy, viewHeight) {
  camera.updateMatrixWorld();
  const e = camera.matrixWorld.elements;
  _right.set(e[0], e[1], e[2]).normalize();
  _up.set(e[4], e[5], e[6]).normalize();
  _forward.set(-e[8], -e[9], -e[10]).normalize();
  const depth = _offset.copy(worldPoint).sub(camera.getWorldPosition(new Vector3())).dot(_forward);
  const perPixel = worldUnitsPerPixel(camera.fov, depth, viewHeight);
  return new Vector3()
    .addScaledVector(_right, dx * perPixel)
    .addScaledVector(_up, -dy * perPixel);
}
