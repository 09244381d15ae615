// The expression file: validation of its clips and step tracks, and sampling a
// clip's three face cells at a time.

export const CHANNELS = Object.freeze(['Eye_L', 'Eye_R', 'Mouth']);

const isFinitePositive = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function checkTrack(name, channel, track, duration) {
  if (!Array.isArray(track) || track.length === 0) return `${name}/${channel}: 轨道缺失或为空`;
  let previous = -Infinity;
  for (let i = 0; i < track.length; i += 1) {
    const event = track[i];
    if (!Array.isArray(event) || event.length !== 2) return `${name}/${channel}: 事件格式必须为 [时间, 编号]`;
    const [time, cell] = event;
    if (typeof time !== 'number' || !Number.isFinite(time) || time < 0 || time > duration ||
        time <= previous || (i === 0 && time !== 0)) {
      return `${name}/${channel}: 时间必须从 0 开始、严格递增且不超过时长`;
    }
    if (!Number.isInteger(cell) || cell < 0 || cell > 5) return `${name}/${channel}: 表情编号必须为 0～5 的整数`;
    previous = time;
  }
  return null;
}

function problem(data) {
  if (!isObject(data) || data.schemaVersion !== 1 || !isFinitePositive(data.fps)) {
    return 'schemaVersion 必须为 1，fps 必须是有限正数';
  }
  if (!isObject(data.clips) || Object.keys(data.clips).length === 0) return 'clips 必须是非空对象';
  for (const [name, clip] of Object.entries(data.clips)) {
    if (name.trim() === '' || !isObject(clip) || !isFinitePositive(clip.duration)) return `${name}: 动画名或时长非法`;
    if (typeof clip.loop !== 'boolean' || typeof clip.autoBlink !== 'boolean' || clip.interpolation !== 'STEP') {
      return `${name}: loop/autoBlink/STEP 配置非法`;
    }
    if (!isObject(clip.tracks) || Object.keys(clip.tracks).length !== 3) return `${name}: 必须包含且仅包含三条表情轨道`;
    for (const channel of CHANNELS) {
      const bad = checkTrack(name, channel, clip.tracks[channel], clip.duration);
      if (bad) return bad;
    }
  }
  return null;
}

/**
 * Validates a parsed expression file for a profile. Returns the data, or throws
 * "[<characterId>] <expressionsUrl>: <message>".
 */
export function validateExpressionFile(profile, data) {
  const bad = problem(data);
  if (bad) throw new Error(`[${profile.id}] ${profile.expressionsUrl}: ${bad}`);
  return data;
}

// Runs every frame: indexed loops, no iterators.
function cellAt(track, time) {
  let cell = 0;
  for (let i = 0; i < track.length; i += 1) {
    const event = track[i];
    if (event[0] > time) break;
    cell = event[1];
  }
  return cell;
}

/** The three cells [Eye_L, Eye_R, Mouth] of an expression clip at `time` (0 before any event). */
export function sampleClip(clip, time, out = [0, 0, 0]) {
  for (let i = 0; i < 3; i += 1) out[i] = clip ? cellAt(clip.tracks[CHANNELS[i]], time) : 0;
  return out;
}
