// The small menu a secondary click opens on a tile: pin a result, or unpin a favourite.
export const MENU_MARGIN = 8;
export const ADD_TEXT = '添加为常用';
export const ALREADY_TEXT = '已添加为常用';
export const REMOVE_TEXT = '取消常用';
export const SAVE_FAILED_TEXT = '保存失败，请重试';

// How far the menu's shadow reaches past its box, downwards and sideways (see
// search.css: 0 8px 24px).
export const SHADOW_REACH = 32;

/**
 * Where the menu goes: at the pointer, opening down and to the right; towards the
 * other side instead when the menu and its shadow would not fit before the window's
 * edge there (the one-row view is only a little taller than the menu), and in any
 * case moved to stay MENU_MARGIN inside the window.
 * @returns {{left: number, top: number}}
 */
export function menuPosition(x, y, menuWidth, menuHeight, viewWidth, viewHeight) {
  const place = (at, size, view) => {
    const start = at + size + SHADOW_REACH > view && at - size >= MENU_MARGIN ? at - size : at;
    return Math.max(MENU_MARGIN, Math.min(start, view - size - MENU_MARGIN));
  };
  return { left: place(x, menuWidth, viewWidth), top: place(y, menuHeight, viewHeight) };
}

export class CardMenu {
  /**
   * @param {HTMLElement} element the menu (#card-menu)
   * @param {HTMLButtonElement} button its button (#pin-app)
   * @param {import('../favourites.js').Favourites} favourites
   * @param {() => void} changed called after the favourites changed
   * @param {HTMLElement[]} tileRows the rows whose tiles' tooltips are held back while the menu is open
   */
  constructor(element, button, favourites, changed, tileRows = []) {
    this.element = element;
    this.button = button;
    this.favourites = favourites;
    this.changed = changed;
    this.tileRows = tileRows;
    /** @type {{mode: 'add' | 'remove', target: {name: string, path: string}} | null} */
    this.open = null;
    this.onPress = () => this.press();
    button.addEventListener('click', this.onPress);
  }

  get isOpen() {
    return this.open !== null;
  }

  show(mode, target, x, y) {
    this.open = { mode, target };
    const already = mode === 'add' && this.favourites.has(target.path);
    this.button.textContent = mode === 'remove' ? REMOVE_TEXT : already ? ALREADY_TEXT : ADD_TEXT;
    this.button.disabled = already;
    const el = this.element;
    el.hidden = false;
    const view = el.ownerDocument.defaultView;
    const { left, top } = menuPosition(x, y, el.offsetWidth, el.offsetHeight, view.innerWidth, view.innerHeight);
    el.style.left = `${left}px`;
    el.style.top = `${top}px`;
    this.holdTooltips();
  }

  close() {
    this.open = null;
    this.element.hidden = true;
    for (const row of this.tileRows) {
      for (const tile of row.querySelectorAll('[data-held-title]')) {
        tile.title = tile.dataset.heldTitle;
        delete tile.dataset.heldTitle;
      }
    }
  }

  /**
   * The menu opens at the pointer, over the tile it was opened on, and the pointer
   * resting there would bring that tile's tooltip up over the menu: while the menu is
   * open the tiles keep their titles aside. Called again for tiles drawn meanwhile.
   */
  holdTooltips() {
    if (!this.open) return;
    for (const row of this.tileRows) {
      for (const tile of row.querySelectorAll('[title]')) {
        tile.dataset.heldTitle = tile.title;
        tile.removeAttribute('title');
      }
    }
  }

  press() {
    if (!this.open) return;
    const { mode, target } = this.open;
    if (mode === 'add' && this.favourites.has(target.path)) return;
    try {
      if (mode === 'add') this.favourites.add(target);
      else this.favourites.remove(target.path);
    } catch {
      this.button.textContent = SAVE_FAILED_TEXT;
      return;
    }
    this.close();
    this.changed();
  }

  dispose() {
    this.button.removeEventListener('click', this.onPress);
  }
}
