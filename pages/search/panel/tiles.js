// Markup of the result and favourite tiles. Every text is escaped.
import { escapeHtml } from '../../shared/escape.js';

export const PLACEHOLDER = '▣';

function iconBox(src) {
  return src
    ? `<span class="result-icon"><img src="${escapeHtml(src)}" alt=""></span>`
    : `<span class="result-icon">${PLACEHOLDER}</span>`;
}

/**
 * The markup of each result tile on its own, in order; the selection is marked on the
 * nodes, not here.
 * @param {{name: string, path: string}[]} entries
 * @param {(path: string) => string | null} iconOf a known icon source, or null
 */
export function resultTileMarkups(entries, iconOf = () => null) {
  const counts = new Map();
  for (const e of entries) counts.set(e.name, (counts.get(e.name) ?? 0) + 1);
  return entries.map((e, i) => {
    const name = escapeHtml(e.name);
    const path = escapeHtml(e.path);
    const dupe = counts.get(e.name) > 1 ? `<small class="result-path">${path}</small>` : '';
    return `<button type="button" class="result" tabindex="-1" data-index="${i}" title="${name}\n${path}">`
      + `${iconBox(iconOf(e.path))}<span class="result-label"><b class="result-name">${name}</b>${dupe}</span>`
      + '<span class="result-go" aria-hidden="true">›</span></button>';
  });
}

/**
 * @param {{name: string, path: string}[]} favourites
 * @param {(path: string) => string | null} iconOf
 */
export function favouriteTilesHtml(favourites, iconOf = () => null) {
  let html = '';
  favourites.forEach((f, i) => {
    const name = escapeHtml(f.name);
    html += `<button type="button" class="favorite" tabindex="-1" data-index="${i}" title="${name}" aria-label="${name}">`
      + `${iconBox(iconOf(f.path))}</button>`;
  });
  return html;
}
