// What the history sheet lists and where its drawn scroll thumb sits.

/** The rows shown before the list scrolls; shorter lists are padded with blank rows. */
export const VISIBLE_ROWS = 4;

/** Pending items by time ascending, then done and missed items by time descending. */
export function historyOrder(list) {
  const pending = list.filter((r) => r.status === 'pending').sort((a, b) => a.at - b.at);
  const past = list.filter((r) => r.status !== 'pending').sort((a, b) => b.at - a.at);
  return [...pending, ...past];
}

/**
 * The scroll thumb for a scrolled area, or null when the content fits.
 * @param {{content: number, visible: number, track: number, scrollTop: number}} m pixels
 * @returns {{height: number, offset: number} | null} whole pixels
 */
export function scrollThumb({ content, visible, track, scrollTop }) {
  if (content <= visible + 1) return null;
  const height = Math.max(24, (track * visible) / content);
  const range = content - visible;
  const offset = ((track - height) * Math.min(Math.max(scrollTop, 0), range)) / range;
  return { height: Math.round(height), offset: Math.round(offset) };
}
