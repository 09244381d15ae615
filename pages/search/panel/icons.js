// Icons of the tiles: each path is asked for once in the page's life; the answer,
// null included, is kept and never asked for again.
import { COMMANDS } from '../../shared/commands.js';
import { PLACEHOLDER } from './tiles.js';

export class IconLoader {
  /** @param {(command: string, args: object) => Promise<any>} invoke */
  constructor(invoke) {
    this.invoke = invoke;
    /** @type {Map<string, string | null>} */
    this.answers = new Map();
    /** @type {Map<string, Promise<string | null>>} */
    this.pending = new Map();
  }

  /** The icon source of a path if its answer is a known image. */
  known(path) {
    return this.answers.get(path) ?? null;
  }

  /** @returns {Promise<string | null>} */
  request(path) {
    if (this.answers.has(path)) return Promise.resolve(this.answers.get(path));
    let p = this.pending.get(path);
    if (!p) {
      p = this.invoke(COMMANDS.appIcon, { path })
        .then((v) => (typeof v === 'string' ? v : null), (error) => {
          console.warn('[search] icon failed', error);
          return null;
        })
        .then((v) => {
          this.answers.set(path, v);
          this.pending.delete(path);
          return v;
        });
      this.pending.set(path, p);
    }
    return p;
  }

  /**
   * Fills the icon boxes of tiles whose icon is not shown yet. A tile that has left the
   * page by the time its answer comes is left alone.
   * @param {Iterable<HTMLElement>} tiles
   * @param {(tile: HTMLElement) => string} pathOf
   */
  load(tiles, pathOf) {
    for (const tile of tiles) {
      const path = pathOf(tile);
      if (this.answers.has(path)) continue; // shown by the markup already, or null for good
      this.request(path).then((src) => {
        if (src && tile.isConnected) showIcon(tile, src);
      });
    }
  }

  dispose() {
    this.pending.clear();
  }
}

function showIcon(tile, src) {
  const box = tile.querySelector('.result-icon');
  if (!box) return;
  const img = box.ownerDocument.createElement('img');
  img.alt = '';
  img.src = src;
  box.replaceChildren(img);
}

/** An icon image that fails to load gives its box the placeholder back. */
export function restorePlaceholderOnError(container) {
  container.addEventListener('error', (e) => {
    const img = e.target;
    if (img instanceof img.ownerDocument.defaultView.HTMLImageElement && img.parentElement?.classList.contains('result-icon')) {
      img.parentElement.textContent = PLACEHOLDER;
    }
  }, true);
}
