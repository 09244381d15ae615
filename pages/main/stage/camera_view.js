// Camera views: the six numbers a character/activity pair is seen with, their bounds,
// the built-in views, the stored records, and the camera framing maths.
import { ACTIVITY } from '../../shared/activities.js';

export const FOV_DEGREES = 45;
export const PET_HEIGHT_FRACTION = 0.2166;
export const PET_CENTRE_Y_FRACTION = 0.6125;
export const PET_CENTRE_X_FRACTION = 0.5;
export const DRAWN_HEIGHT = 1.175; // targetHeight 2.35 × stage scale 0.5
export const LIFT = 0.0952; // camera height over horizontal distance with the default pitch

export const VIEW_FIELDS = Object.freeze([
  { key: 'yaw', label: '水平角度', min: -180, max: 180, step: 1 },
  { key: 'pitch', label: '俯视角度', min: -60, max: 75, step: 1 },
  { key: 'distance', label: '距离倍率', min: 0.5, max: 3, step: 0.01 },
  { key: 'x', label: '中心 X', min: -3, max: 3, step: 0.01 },
  { key: 'y', label: '中心 Y', min: -3, max: 3, step: 0.01 },
  { key: 'z', label: '中心 Z', min: -3, max: 3, step: 0.01 },
]);

export const VIEW_ACTIVITIES = Object.freeze(['idle', ACTIVITY.work, ACTIVITY.movie, ACTIVITY.game, ACTIVITY.sleep]);
export const ACTIVITY_LABELS = Object.freeze({
  idle: '默认 / 暂停', work: '工作陪伴', movie: '电影陪伴', game: '游戏陪伴', sleep: '睡觉陪伴',
});

export const VIEW_DAMAGED = '视角配置损坏，使用默认视角，原记录已保留';
export const VIEW_OUT_OF_RANGE = '视角参数超出范围';
export const VIEW_SAVE_UNVERIFIED = '视角保存校验失败';

const DEFAULT_PITCH = (Math.atan(LIFT) * 180) / Math.PI;

/** The built-in view of a character and view activity. */
export function builtInView(characterId, activity) {
  const yaw = characterId === 'lumo02' && activity === ACTIVITY.work ? -45 : 0;
  return { yaw, pitch: DEFAULT_PITCH, distance: 1, x: 0, y: 0, z: 0 };
}

/** True when `view` is an object whose six fields are finite numbers within bounds. */
export function isValidView(view) {
  if (view === null || typeof view !== 'object') return false;
  return VIEW_FIELDS.every(({ key, min, max }) => {
    const v = view[key];
    return typeof v === 'number' && Number.isFinite(v) && v >= min && v <= max;
  });
}

/** The view activity for a session view (or none): its activity while running, else idle. */
export function viewActivity(session) {
  if (!session || session.paused) return 'idle';
  const a = session.activityId;
  return VIEW_ACTIVITIES.includes(a) ? a : 'idle';
}

export const viewKey = (characterId, activity) => `lumo.camera.v1.${characterId}.${activity}`;

function pick(view) {
  return Object.fromEntries(VIEW_FIELDS.map(({ key }) => [key, view[key]]));
}

/**
 * Loads the view of a pair: {view, stored, error}. No record gives the built-in view;
 * a damaged record gives the built-in view and the damage text, and stays stored.
 */
export function loadView(storage, characterId, activity) {
  const fallback = builtInView(characterId, activity);
  let text;
  try { text = storage.getItem(viewKey(characterId, activity)); } catch { text = null; }
  if (text === null || text === undefined) return { view: fallback, stored: false, error: null };
  let record;
  try { record = JSON.parse(text); } catch { record = null; }
  if (!record || typeof record !== 'object' || record.schemaVersion !== 1 || !isValidView(record.view)) {
    return { view: fallback, stored: false, error: VIEW_DAMAGED };
  }
  return { view: pick(record.view), stored: true, error: null };
}

/** Saves a view for a pair; throws on an invalid view or a write that does not read back. */
export function saveView(storage, characterId, activity, view) {
  if (!isValidView(view)) throw new Error(VIEW_OUT_OF_RANGE);
  const key = viewKey(characterId, activity);
  const text = JSON.stringify({ schemaVersion: 1, view: pick(view) });
  storage.setItem(key, text);
  if (storage.getItem(key) !== text) throw new Error(VIEW_SAVE_UNVERIFIED);
}

/**
 * The camera for a window of W × H CSS pixels and a view: the look-at point, the
 * camera position and the aspect ratio.
 */
export function cameraLayout(width, height, view) {
  const p = (height * PET_HEIGHT_FRACTION) / DRAWN_HEIGHT;
  const d = height / p / (2 * Math.tan(((FOV_DEGREES / 2) * Math.PI) / 180));
  const yo = (height * PET_CENTRE_Y_FRACTION - height / 2) / p;
  const xo = (width / 2 - width * PET_CENTRE_X_FRACTION) / p;
  const target = { x: xo + view.x, y: yo + view.y, z: view.z };
  const distance = d * Math.sqrt(1 + LIFT * LIFT) * view.distance;
  const yaw = (view.yaw * Math.PI) / 180;
  const pitch = (view.pitch * Math.PI) / 180;
  const position = {
    x: target.x + distance * Math.cos(pitch) * Math.sin(yaw),
    y: target.y + distance * Math.sin(pitch),
    z: target.z + distance * Math.cos(pitch) * Math.cos(yaw),
  };
  return { target, position, aspect: width / height, baseDistance: d };
}
