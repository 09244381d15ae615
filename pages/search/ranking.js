// Which applications the panel shows for a query, best first.
import { normaliseQuery, scoreNormalised } from './pinyin/name_record.js';

export const MAX_RESULTS = 12;

const collator = new Intl.Collator();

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
  const scored = [];
  for (const app of apps) {
    const s = scoreNormalised(records.get(app.name), q);
    if (s > 0) scored.push({ app, s, uses: useCount(useCounts, app.path), pos: recentPos.get(app.path) ?? -1 });
  }
  scored.sort((a, b) => b.s - a.s || b.uses - a.uses || byRecent(a.pos, b.pos) || collator.compare(a.app.name, b.app.name));
  return scored.slice(0, MAX_RESULTS).map((x) => x.app);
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
