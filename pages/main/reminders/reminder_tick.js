// The one-second tick over the reminder list: due items fire when they are at most
// 90 s late, later ones (and every overdue one at start-up or after the list was
// replaced) are missed; done and missed items go 7 days after their time.
//
// Clock jumps follow from these rules: a jump forward by hours misses what it skipped
// (kept in the history, not fired) and fires only what fell due in the last 90 s; a
// jump backward fires nothing and keeps everything, pending items fire when the clock
// reaches them again.

export const TICK_MS = 1000;
export const LATE_FIRE_MS = 90_000;
export const RETENTION_MS = 7 * 24 * 3600 * 1000;

/**
 * One tick. Does not touch `list`.
 * @param {{id: string, text: string, at: number, status: string}[]} list
 * @param {number} now epoch ms
 * @param {boolean} startup overdue items are missed, never fired
 * @returns {{list: object[], changed: boolean, fired: object[]}}
 */
export function tickReminders(list, now, startup) {
  let changed = false;
  const fired = [];
  const next = [];
  for (const item of list) {
    let it = item;
    if (it.status === 'pending' && it.at <= now) {
      const fire = !startup && now - it.at <= LATE_FIRE_MS;
      it = { ...it, status: fire ? 'done' : 'missed' };
      if (fire) fired.push(it);
      changed = true;
    }
    if (it.status !== 'pending' && now - it.at >= RETENTION_MS) {
      changed = true;
      continue;
    }
    next.push(it);
  }
  return { list: changed ? next : list, changed, fired };
}
