// Holding the pet still and turning it for the bench: freeze stops the character's
// clips on its idle pose; unfreezing lets them run and follows the session again. The
// spin is the stage group's turn, read and written in degrees.
import { MathUtils } from 'three';
import { normaliseSpin } from './fields.js';

/**
 * @param {{stage: {spin: number}, runtime: () => object|null, session: {current: object|null}}} o
 */
export function createPose({ stage, runtime, session }) {
  return {
    frozen: false,
    /** Freezes (true) or releases (false) the running character's animation. */
    freeze(on) {
      const r = runtime();
      this.frozen = on;
      if (!r?.mixer) return;
      if (on) {
        r.play('idle', true);
        r.mixer.timeScale = 0;
      } else {
        r.mixer.timeScale = 1;
        r.syncCompanion(session.current);
      }
    },
    get spin() {
      return normaliseSpin(MathUtils.radToDeg(stage.spin));
    },
    set spin(deg) {
      stage.spin = MathUtils.degToRad(normaliseSpin(deg));
    },
  };
}
