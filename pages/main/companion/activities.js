// The four companion activities: their ids (the core's) and the labels the user sees.
import { ACTIVITY } from '../../shared/activities.js';

export const ACTIVITIES = Object.freeze([
  { id: ACTIVITY.movie, label: '看电影' },
  { id: ACTIVITY.work, label: '一起工作' },
  { id: ACTIVITY.game, label: '一起玩游戏' },
  { id: ACTIVITY.sleep, label: '一起睡觉' },
]);

/** The label for no particular activity. */
export const ANY_ACTIVITY = '一起陪伴';

/** The label of an activity id; an unknown id is shown as it is. */
export function activityLabel(id) {
  return ACTIVITIES.find((a) => a.id === id)?.label ?? String(id);
}

/** The activity id of a label, or null when it is not one of the four. */
export function activityId(label) {
  return ACTIVITIES.find((a) => a.label === label)?.id ?? null;
}
