// The bench's keyboard: which change a key asks for. The bench applies it.
import { ANGLE_STEP, SPIN_STEP, keyStep } from './fields.js';

/**
 * The action of a keydown: {field, delta} | {spin: delta} | {finish: true} | null.
 * @param {{key: string, shiftKey?: boolean, altKey?: boolean}} event
 * @param {'edit'|'debug'} mode
 */
export function keyAction(event, mode) {
  const step = keyStep(event);
  switch (event.key) {
    case 'Escape': return mode === 'edit' ? { finish: true } : null;
    case 'ArrowUp': return { field: 'y', delta: step };
    case 'ArrowDown': return { field: 'y', delta: -step };
    case 'ArrowLeft': return { field: 'z', delta: -step };
    case 'ArrowRight': return { field: 'z', delta: step };
    case 'PageUp': return { field: 'widthRatio', delta: step };
    case 'PageDown': return { field: 'widthRatio', delta: -step };
    case 'q': case 'Q': return { field: 'yawDeg', delta: -ANGLE_STEP };
    case 'e': case 'E': return { field: 'yawDeg', delta: ANGLE_STEP };
    case '[': return { spin: -SPIN_STEP };
    case ']': return { spin: SPIN_STEP };
    default: return null;
  }
}
