// The bench's placement fields and the arithmetic of changing them: nudges rounded to
// 4 decimals, key steps with Shift and Alt, the spin and the side-view toggle.

/** The editable fields in panel order: label, mount-spec key, nudge step. */
export const FIELDS = Object.freeze([
  { key: 'widthRatio', label: '宽比', step: 0.005 },
  { key: 'y', label: '高低', step: 0.005 },
  { key: 'z', label: '前后', step: 0.005 },
  { key: 'x', label: '左右', step: 0.005 },
  { key: 'yawDeg', label: '帽向', step: 5 },
  { key: 'pitchDeg', label: '俯仰', step: 5 },
  { key: 'rollDeg', label: '侧倾', step: 5 },
].map((f) => Object.freeze(f)));

export const MIN_WIDTH_RATIO = 0.005;
export const HEAD_TOP = 0.776; // model units; also what "贴头顶" sets the anchor's Y to
export const KEY_STEP = 0.005;
export const ANGLE_STEP = 5;
export const SPIN_STEP = 15;
const SIDE_VIEW = 90;
const SIDE_SNAP = 8;
const AXIS = { x: 0, y: 1, z: 2 };

/** Rounds to 4 decimals (what every nudge stores). */
export function round4(value) {
  return Math.round(value * 1e4) / 1e4;
}

/** The value of `key` in a mount spec. */
export function fieldValue(spec, key) {
  if (key in AXIS) return spec.anchor[AXIS[key]];
  return spec[key] ?? 0;
}

/**
 * The mount spec with `key` set to `value`, as a new object (the anchor a new array), or
 * null when `value` is not a finite number.
 */
export function withField(spec, key, value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  if (key in AXIS) {
    const anchor = [...spec.anchor];
    anchor[AXIS[key]] = value;
    return { ...spec, anchor };
  }
  if (key === 'widthRatio') return { ...spec, widthRatio: Math.max(MIN_WIDTH_RATIO, value) };
  return { ...spec, [key]: value };
}

/** `value` moved by `delta`, rounded to 4 decimals. */
export function nudge(value, delta) {
  return round4(value + delta);
}

/** The length key step: ×5 with Shift, ×0.2 with Alt. */
export function keyStep({ shiftKey = false, altKey = false } = {}) {
  let step = KEY_STEP;
  if (shiftKey) step *= 5;
  if (altKey) step *= 0.2;
  return step;
}

/** Degrees in [0, 360), without the float noise of a turn through radians. */
export function normaliseSpin(deg) {
  const d = Math.round((((deg % 360) + 360) % 360) * 1e9) / 1e9;
  return d >= 360 ? 0 : d;
}

/** The side-view button: 90°, or back to 0° when already within 8° of 90°. */
export function sideViewSpin(deg) {
  return Math.abs(normaliseSpin(deg) - SIDE_VIEW) <= SIDE_SNAP ? 0 : SIDE_VIEW;
}
