// The behaviour controller: which body clip plays (idle loop, one-shot jump on click,
// a looping activity clip while a companion session runs), the cross-fades between
// them, and feeding the face from the expression track of the clip that plays.
import { LoopOnce, LoopRepeat } from 'three';
import { sampleClip } from '../face/expression_data.js';
import { ACTIVITY } from '../../shared/activities.js';

export const FADE_SECONDS = 0.15;
const FINISH_EPSILON = 0.00001;

/** The role a session view asks for: work, sleep, companion, or idle when none runs. */
export function roleForSession(session) {
  if (!session || session.paused) return 'idle';
  if (session.activityId === ACTIVITY.work) return 'work';
  if (session.activityId === ACTIVITY.sleep) return 'sleep';
  return 'companion';
}

/** The key that decides whether a session view changed what the pet plays. */
export function sessionKey(session) {
  return session ? JSON.stringify([session.id, session.activityId, Boolean(session.paused)]) : '';
}

export class BehaviourController {
  /**
   * @param {object} o
   * @param {import('three').AnimationMixer} o.mixer
   * @param {Record<string, import('three').AnimationAction>} o.actions by role
   * @param {{clips: object}} o.expressions validated expression data
   * @param {(cells: number[], autoBlink: boolean, reset: boolean) => void} o.applyExpressions
   * @param {() => void} o.preparePose
   */
  constructor({ mixer, actions, expressions, applyExpressions, preparePose }) {
    this.mixer = mixer;
    this.actions = actions;
    this.expressions = expressions;
    this.applyExpressions = applyExpressions;
    this.preparePose = preparePose;
    this.fadeSeconds = FADE_SECONDS;
    this.state = 'idle';
    this.role = 'idle';
    this.active = null;
    this.session = null;
    this.sessionKey = '';
    this.generation = 0;
    this.pendingFinish = null;
    this.outgoing = null;
    this.disposed = false;
    this.cells = [0, 0, 0];
    this.onFinished = this.onFinished.bind(this);
    mixer.addEventListener('finished', this.onFinished);
    this.transition('idle', true);
  }

  transition(role, loop) {
    this.preparePose();
    this.generation += 1;
    this.pendingFinish = null;
    const previous = this.active;
    const next = this.actions[role];
    if (this.outgoing && this.outgoing.action !== previous) this.outgoing.action.stop();
    this.outgoing = null;
    this.role = role;
    this.state = role === 'idle' ? 'idle' : role === 'click' && !loop ? 'click' : 'companion';
    next.stopFading();
    next.reset();
    next.setEffectiveWeight(1);
    next.setEffectiveTimeScale(1);
    next.setLoop(loop ? LoopRepeat : LoopOnce, loop ? Infinity : 1);
    next.clampWhenFinished = !loop;
    next.play();
    this.active = next;
    if (previous && previous !== next) {
      if (this.fadeSeconds > 0) {
        previous.stopFading();
        previous.setEffectiveWeight(1);
        next.crossFadeFrom(previous, this.fadeSeconds, false);
        this.outgoing = { action: previous, endsAt: this.mixer.time + this.fadeSeconds };
      } else {
        previous.stop();
      }
    }
    this.mixer.update(0);
    this.sampleFace(true);
  }

  sampleFace(reset) {
    const action = this.active;
    if (!action) return;
    const name = action.getClip().name;
    const clip = Object.hasOwn(this.expressions.clips, name) ? this.expressions.clips[name] : null;
    sampleClip(clip, action.time, this.cells);
    this.applyExpressions(this.cells, clip ? clip.autoBlink : true, reset);
  }

  onFinished(event) {
    const action = event.action;
    if (this.disposed || this.state !== 'click' || action !== this.active) return;
    if (action.loop !== LoopOnce || !action.paused) return;
    if (action.time < action.getClip().duration - FINISH_EPSILON) return;
    this.pendingFinish = { action, generation: this.generation };
  }

  update(dt) {
    if (this.disposed) return;
    this.mixer.update(dt);
    const finish = this.pendingFinish;
    this.pendingFinish = null;
    if (finish && finish.generation === this.generation && finish.action === this.active && this.state === 'click') {
      this.transition('idle', true);
    }
    if (this.outgoing && this.mixer.time >= this.outgoing.endsAt) {
      this.outgoing.action.stop();
      this.outgoing = null;
    }
    this.sampleFace(false);
  }

  /** Plays the jump once; refused while disposed, while a running session is known, or during a jump. */
  requestClick() {
    if (this.disposed) return false;
    if (this.session && !this.session.paused) return false;
    if (this.state === 'click') return false;
    this.transition('click', false);
    return true;
  }

  /** Follows the companion session view (or null); a view with the same key changes nothing. */
  syncCompanion(session) {
    if (this.disposed) return;
    const key = sessionKey(session);
    if (key === this.sessionKey) return;
    this.sessionKey = key;
    this.session = session ? structuredClone(session) : null;
    this.transition(roleForSession(session), true);
  }

  /** Plays a role directly; the next session sync re-applies the session. */
  preview(role, loop) {
    if (this.disposed) return;
    this.session = null;
    this.sessionKey = '';
    this.transition(role, loop);
  }

  /** True while the real work clip `clipName` runs for a work session. */
  isRealWorkActive(clipName) {
    return !this.disposed && Boolean(clipName) && this.role === 'work' && this.state === 'companion' &&
      this.active !== null && this.active.getClip().name === clipName && this.active.isRunning();
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.mixer.removeEventListener('finished', this.onFinished);
    this.pendingFinish = null;
    this.outgoing = null;
    this.active = null;
  }
}
