// The countdown's arithmetic on the session view: how much active time has passed,
// how much is left, and how it reads.
import { activityLabel } from './activities.js';

export const MIN_SECONDS = 300;
export const MAX_SECONDS = 89700;

/** The session view of a session object the core returned. */
export function sessionView(session) {
  return {
    id: session.sessionId,
    activityId: session.activityId,
    activity: activityLabel(session.activityId),
    total: session.targetSeconds,
    startedAt: session.startedAt,
    activeMs: session.activeMs,
    checkpointAt: session.checkpointAt,
    paused: session.paused,
    recoveryKind: session.recoveryKind ?? null,
  };
}

/** Active milliseconds at `now`: the core's count plus the running time since its checkpoint. */
export function elapsedMs(view, now) {
  const running = view.paused ? 0 : Math.max(0, now - view.checkpointAt);
  return Math.min(view.total * 1000, view.activeMs + running);
}

export function remainingSeconds(view, now) {
  return Math.max(0, view.total - Math.floor(elapsedMs(view, now) / 1000));
}

/** "hh:mm:ss", two digits each. */
export function countdownText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  const two = (n) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

/** True for a whole number of seconds the core accepts as a session's length. */
export function validSeconds(seconds) {
  return Number.isInteger(seconds) && seconds >= MIN_SECONDS && seconds <= MAX_SECONDS;
}
