// The window height that fits the panel, in CSS pixels.
const HEAD = 86;
const ROW = 58;
const GAP = 10;
const RESULTS_PADDING = 36; // 18 above and below
const FAVORITES_CHROME = 25; // 12 above, 12 below, 1 px border
const NOTICE = 76;
const RESULT_COLUMNS = 4;
const FAVORITE_COLUMNS = 15;
const MAX_FAVORITE_ROWS = 3;

/**
 * @param {{results: number, favorites: number, query: string}} view
 * query: the trimmed query
 */
export function panelHeight({ results, favorites, query }) {
  const rows = Math.ceil(results / RESULT_COLUMNS);
  const f = Math.min(MAX_FAVORITE_ROWS, Math.ceil(favorites / FAVORITE_COLUMNS));
  const fav = f > 0 ? FAVORITES_CHROME + ROW * f + GAP * (f - 1) : 0;
  const body = rows > 0 ? RESULTS_PADDING + ROW * rows + GAP * (rows - 1) : (query ? NOTICE : 0);
  return fav + HEAD + body;
}
