// Live measurements of a mounted prop against the pet, in the model's own frame and as
// fractions of the pet's height, and the readout text they make.
import { Box3, Matrix4 } from 'three';

const _box = new Box3();
const _inverse = new Matrix4();

/**
 * {bottom, top, width, centreZ} of `prop` relative to the pet's local bounds (model
 * frame): heights above the feet, width and front-back centre, each ÷ the pet's height.
 * Null when either has no size.
 */
export function measureProp(root, petBounds, prop) {
  if (!petBounds || petBounds.isEmpty()) return null;
  const height = petBounds.max.y - petBounds.min.y;
  if (!(height > 0)) return null;
  root.updateWorldMatrix(true, false);
  prop.updateWorldMatrix(true, true);
  _box.setFromObject(prop, true);
  if (_box.isEmpty()) return null;
  _box.applyMatrix4(_inverse.copy(root.matrixWorld).invert());
  const petCentreZ = (petBounds.min.z + petBounds.max.z) / 2;
  return {
    bottom: (_box.min.y - petBounds.min.y) / height,
    top: (_box.max.y - petBounds.min.y) / height,
    width: (_box.max.x - _box.min.x) / height,
    centreZ: ((_box.min.z + _box.max.z) / 2 - petCentreZ) / height,
  };
}

/** The two readout lines (3 decimals); dashes when nothing could be measured. */
export function readoutLines(m) {
  const f = (n) => (m ? n.toFixed(3) : '—');
  return [
    `道具底 ${f(m?.bottom)}　道具顶 ${f(m?.top)}`,
    `宽 ${f(m?.width)}　中心前后 ${f(m?.centreZ)}`,
  ];
}
