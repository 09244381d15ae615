// Which props the current moment shows: work props only while the real work clip runs,
// other activity props during their activity, everything else always.
import { ACTIVITY } from '../../shared/activities.js';

/** The activity of a running, unpaused session; null otherwise. */
export function sessionActivity(session) {
  return session && !session.paused ? session.activityId ?? null : null;
}

/** Whether a prop with `activityOnly` may show now. */
export function conditionVisible(activityOnly, activity, realWorkActive) {
  if (!activityOnly) return true;
  if (activityOnly === ACTIVITY.work) return activity === ACTIVITY.work && realWorkActive;
  return activityOnly === activity;
}

/** Applies the activity condition to every mounted prop of `runtime`. */
export function applyVisibility(runtime, session) {
  const manager = runtime?.accessories;
  if (!manager) return;
  const activity = sessionActivity(session);
  const realWork = runtime.realWorkActive;
  for (const item of manager.items) {
    if (!item.spec.id) continue;
    manager.setVisible(item.spec.id, conditionVisible(item.spec.activityOnly, activity, realWork));
  }
}
