// Which applications the panel shows for a query, best first.
import { matchesInitials, normaliseQuery, scoreNormalised } from './pinyin/name_record.js';

export const MAX_RESULTS = 12;

const collator = new Intl.Collator();

// What does not change from one keystroke to the next, per application list: each
// application's name record and the place of its name in locale order (equal names
// share a place), so that a keystroke neither looks records up nor collates strings.
// It also keeps the matches of the queries typed on the way to the current one: a
// query that extends one of them can only match among its matches, so typing on
// searches fewer names and deleting back finds its matches kept.
/** @type {WeakMap<object[], {records: object, length: number, recs: any[], order: Int32Array, narrowed: {q: string, initials: boolean, matches: number[], shown: object | null}[]}>} */
const prepared = new WeakMap();

/**
 * Builds what ranking this list needs (each name's record, the names' locale order), so
 * that the first keystroke after the list arrives does not.
 */
export function prepareRanking(apps, records) {
  prepare(apps, records);
}

function prepare(apps, records) {
  let p = prepared.get(apps);
  if (p && p.records === records && p.length === apps.length) return p;
  const recs = apps.map((a) => records.get(a.name));
  const byName = apps.map((_, i) => i).sort((a, b) => collator.compare(apps[a].name, apps[b].name));
  const order = new Int32Array(apps.length);
  let place = 0;
  byName.forEach((idx, k) => {
    if (k > 0 && collator.compare(apps[byName[k - 1]].name, apps[idx].name) !== 0) place = k;
    order[idx] = place;
  });
  p = { records, length: apps.length, recs, order, narrowed: [] };
  prepared.set(apps, p);
  return p;
}

/**
 * Ranks applications against a query.
 * With a query: those that match, by score, use count, recent position (recent ones
 * first, most recent first), then name. Without: only recently launched ones, most
 * recent first.
 * @param {{name: string, path: string}[]} apps
 * @param {string} query the input's text
 * @param {{records: {get(name: string): any}, useCounts: Record<string, number>, recent: string[]}} context
 * @returns {{name: string, path: string}[]} at most MAX_RESULTS entries
 */
export function rankApps(apps, query, { records, useCounts, recent }) {
  const recentPos = new Map(recent.map((path, i) => [path, i]));
  const q = normaliseQuery(query);
  if (!q) {
    return apps
      .filter((a) => recentPos.has(a.path))
      .sort((a, b) => recentPos.get(a.path) - recentPos.get(b.path))
      .slice(0, MAX_RESULTS);
  }
  const { recs, order, narrowed } = prepare(apps, records);
  const initialsToo = matchesInitials(q);
  // A match of q holds a match of a shorter query q starts with, unless only q is
  // long enough to be matched on initials.
  while (narrowed.length) {
    const top = narrowed[narrowed.length - 1];
    if (q.startsWith(top.q) && (top.initials || !initialsToo)) break;
    narrowed.pop();
  }
  const within = narrowed.length ? narrowed[narrowed.length - 1] : null;
  let step = within;
  if (within?.q !== q) {
    const matches = [];
    const from = within?.matches ?? apps.keys();
    for (const i of from) if (scoreNormalised(recs[i], q, initialsToo) > 0) matches.push(i);
    step = { q, initials: initialsToo, matches, shown: null };
    narrowed.push(step);
  }
  // Deleting back to a query shows what it showed, unless a launch changed the records.
  const { shown } = step;
  if (shown && shown.useCounts === useCounts && shown.recent === recent) return shown.list.slice();
  const before = (a, b) => b.s - a.s || b.uses - a.uses || byRecent(a.pos, b.pos) || a.order - b.order;
  // The best MAX_RESULTS so far, in order; a newcomer goes after its equals, as a
  // stable sort of the whole list would put it.
  const best = [];
  for (const i of step.matches) {
    const s = scoreNormalised(recs[i], q, initialsToo);
    const app = apps[i];
    const x = { app, s, uses: useCount(useCounts, app.path), pos: recentPos.get(app.path) ?? -1, order: order[i] };
    if (best.length === MAX_RESULTS && before(x, best[MAX_RESULTS - 1]) >= 0) continue;
    let at = best.length;
    while (at > 0 && before(x, best[at - 1]) < 0) at--;
    best.splice(at, 0, x);
    if (best.length > MAX_RESULTS) best.pop();
  }
  const list = best.map((x) => x.app);
  step.shown = { useCounts, recent, list };
  return list.slice();
}

function useCount(useCounts, path) {
  const n = Object.hasOwn(useCounts, path) ? useCounts[path] : 0;
  return Number.isFinite(n) ? n : 0;
}

function byRecent(a, b) {
  if (a === b) return 0;
  if (a < 0) return 1;
  if (b < 0) return -1;
  return a - b;
}
