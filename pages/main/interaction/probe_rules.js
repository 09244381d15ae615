// The cursor probe's rules, free of the window: how often to probe and whether the
// window should take pointer input.

export const PROBE_NEAR_MS = 16;
export const PROBE_FAR_MS = 200;
export const PROBE_NEAR_PX = 80;

/** 16 ms while the point (window CSS pixels) is inside the window or within 80 px of its edges, else 200 ms. */
export function probeInterval(x, y, width, height) {
  const near = x >= -PROBE_NEAR_PX && x <= width + PROBE_NEAR_PX && y >= -PROBE_NEAR_PX && y <= height + PROBE_NEAR_PX;
  return near ? PROBE_NEAR_MS : PROBE_FAR_MS;
}

/**
 * One probe's decision. The window stays interactive for one more probe after the
 * cursor leaves the pet (a miss count below 2 is still near); click-through leaves
 * only the interactive lock and the session timer able to make it interactive.
 * @returns {{misses: number, wanted: boolean}}
 */
export function probeDecision({ hit, misses, locked, overTimer, clickThrough }) {
  const nextMisses = hit ? 0 : misses + 1;
  const near = hit || nextMisses < 2;
  return { misses: nextMisses, wanted: locked || overTimer || (!clickThrough && near) };
}

export const DRAG_THRESHOLD_PX = 3;

/**
 * One drag step: the cursor moved by d from where the press began (physical pixels).
 * The press becomes a move once |d| exceeds 3 px; from then on the window sits at
 * start + d, rounded.
 * @returns {{moved: boolean, position: {x: number, y: number} | null}}
 */
export function dragStep({ start, startCursor, cursor, moved }) {
  const dx = cursor.x - startCursor.x;
  const dy = cursor.y - startCursor.y;
  const nowMoved = moved || Math.hypot(dx, dy) > DRAG_THRESHOLD_PX;
  if (!nowMoved) return { moved: false, position: null };
  return { moved: true, position: { x: Math.round(start.x + dx), y: Math.round(start.y + dy) } };
}
