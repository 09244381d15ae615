// The launcher: the input, the ranked result tiles, the favourites row and the card
// menu; it sizes the window to what it shows and launches the chosen program.
import { COMMANDS } from '../../shared/commands.js';
import { EscapePresses } from '../escape_press.js';
import { panelHeight } from '../height.js';
import { keyAction } from '../keyboard.js';
import { prepareRanking, rankApps } from '../ranking.js';
import { CardMenu } from './card_menu.js';
import { IconLoader, restorePlaceholderOnError } from './icons.js';
import { favouriteTilesHtml, resultTileMarkups } from './tiles.js';

export const NO_MATCH_TEXT = '没有匹配的应用';
const APPEAR_MS = 140;
// How long after losing the focus the window is checked before it closes.
const BLUR_GRACE_MS = 80;
// Without idle callbacks: how long to wait before preparing, and the slice of work.
const IDLE_WAIT_MS = 50;
const IDLE_SLICE_MS = 8;

export class SearchPanel {
  /**
   * @param {{
   *   document: Document,
   *   invoke: (command: string, args?: object) => Promise<any>,
   *   hideWindow: () => Promise<any>,
   *   records: import('../pinyin/name_record.js').NameRecords,
   *   launches: import('../launch_records.js').LaunchRecords,
   *   favourites: import('../favourites.js').Favourites,
   *   settings: import('../settings/settings_view.js').SettingsView,
   * }} deps
   */
  constructor({ document, invoke, hideWindow, records, launches, favourites, settings }) {
    this.doc = document;
    this.invoke = invoke;
    this.hideWindow = hideWindow;
    this.records = records;
    this.launches = launches;
    this.favourites = favourites;
    this.settings = settings;
    const $ = (id) => document.getElementById(id);
    this.panel = $('search-panel');
    this.input = $('search-input');
    this.resultsEl = $('search-results');
    this.emptyEl = $('search-empty');
    this.favouritesEl = $('favorites');
    this.gear = $('search-settings');

    /** @type {{name: string, path: string}[]} */
    this.apps = [];
    /** @type {{name: string, path: string}[]} */
    this.results = [];
    this.selected = 0;
    this.lastHeight = 0;
    this.refreshing = null;
    // Set from a close until the window has the focus again.
    this.closing = false;
    this.icons = new IconLoader(invoke);
    this.menu = new CardMenu($('card-menu'), $('pin-app'), favourites, () => {
      this.render();
      this.input.focus();
    }, [this.resultsEl, this.favouritesEl]);
    this.listeners = [];
    this.#wire();
  }

  #on(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    this.listeners.push(() => target.removeEventListener(type, handler, options));
  }

  #wire() {
    const win = this.doc.defaultView;
    this.#on(this.input, 'input', () => {
      this.selected = 0;
      this.menu.close();
      this.render();
    });
    this.#on(this.input, 'keydown', (e) => this.#onKey(e));
    this.#on(this.resultsEl, 'click', (e) => {
      const tile = e.target.closest?.('.result');
      if (tile) this.launch(this.results[Number(tile.dataset.index)]);
    });
    this.#on(this.favouritesEl, 'click', (e) => {
      const tile = e.target.closest?.('.favorite');
      if (tile) this.launch(this.favourites.list[Number(tile.dataset.index)]);
    });
    this.#on(this.gear, 'click', () => this.settings.openFromGear());
    restorePlaceholderOnError(this.resultsEl);
    restorePlaceholderOnError(this.favouritesEl);

    // Secondary click: the page's own menu, never the browser's.
    this.#on(this.doc, 'contextmenu', (e) => this.#onContextMenu(e));
    this.#on(this.doc, 'pointerdown', (e) => {
      if (this.menu.isOpen && !this.menu.element.contains(e.target)) this.menu.close();
    }, true);

    // Escape is ours alone, wherever the focus is; a held Escape acts once.
    const presses = new EscapePresses();
    const escape = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.type !== 'keydown' || !presses.press(e.repeat, e.timeStamp)) return;
      // Acted on once the key event is answered: a window hidden while the web view
      // still owes the answer for its key press garbles the keys typed after it is
      // shown again.
      setTimeout(() => {
        if (this.settings.shown) this.settings.back();
        else this.close();
      }, 0);
    };
    for (const target of [win, this.doc]) {
      this.#on(target, 'keydown', escape, true);
      this.#on(target, 'keyup', escape, true);
    }

    // A character typed while nothing editable has the focus (the page itself, a
    // button) still goes to the input: focusing it during keydown makes the browser
    // insert the character there.
    this.#on(this.doc, 'keydown', (e) => {
      if (this.panel.hidden || isEditable(this.doc.activeElement)) return;
      if (e.key.length !== 1 || e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
      this.input.focus();
    }, true);

    // Focus loss closes the window. When the window was hidden (by us or by the
    // shortcut) it loses the focus too, and a close sent then could arrive after the
    // shortcut has shown it again: so close only while it is still on screen, and a
    // focus loss belongs to the showing it happened in: showing the window again
    // within the grace, before X has handed it the focus, must not close it.
    this.#on(win, 'blur', () => {
      clearTimeout(this.blurTimer);
      if (this.closing) return;
      this.blurTimer = setTimeout(() => {
        if (this.closing || this.doc.hasFocus() || this.doc.visibilityState !== 'visible' || this.settings.transitioning) return;
        this.close();
      }, BLUR_GRACE_MS);
    });
    this.#on(this.doc, 'visibilitychange', () => clearTimeout(this.blurTimer));
    this.#on(win, 'focus', () => {
      clearTimeout(this.blurTimer);
      this.closing = false;
    });
    this.#on(this.panel, 'animationend', () => this.panel.classList.remove('appear'));
  }

  #onKey(e) {
    const action = keyAction(e, this.selected, this.results.length);
    if (!action) return;
    e.preventDefault();
    if ('launch' in action) {
      this.launch(this.results[this.selected]);
    } else if (action.select !== this.selected) {
      this.selected = action.select;
      this.#markSelected();
    }
  }

  #onContextMenu(e) {
    e.preventDefault();
    this.menu.close();
    const result = e.target.closest?.('.result');
    const favourite = e.target.closest?.('.favorite');
    if (result && this.resultsEl.contains(result)) {
      this.menu.show('add', this.results[Number(result.dataset.index)], e.clientX, e.clientY);
    } else if (favourite && this.favouritesEl.contains(favourite)) {
      this.menu.show('remove', this.favourites.list[Number(favourite.dataset.index)], e.clientX, e.clientY);
    }
  }

  /** The query as typed, trimmed. */
  get query() {
    return this.input.value.trim();
  }

  /** The applications shown for a query, best first (at most twelve). */
  rank(query) {
    return rankApps(this.apps, query, {
      records: this.records, useCounts: this.launches.useCounts, recent: this.launches.recent,
    });
  }

  /** Ranks, rebuilds the tiles and the favourites row, sizes the window, loads icons. */
  render() {
    const query = this.query;
    this.results = this.rank(query);
    this.selected = Math.min(Math.max(this.selected, 0), Math.max(0, this.results.length - 1));
    this.drawResults(this.results);
    if (this.emptyEl.textContent !== NO_MATCH_TEXT) this.emptyEl.textContent = NO_MATCH_TEXT;
    this.emptyEl.hidden = !(query && this.results.length === 0);
    const favs = this.favourites.list;
    const favHtml = favouriteTilesHtml(favs, (path) => this.icons.known(path));
    // Rebuilt only when it changes: a keystroke leaves the favourites row as it is.
    if (favHtml !== this.favouritesHtml || this.favouritesEl.children.length !== favs.length) {
      this.favouritesEl.innerHTML = favHtml;
      this.favouritesHtml = favHtml;
    }
    this.favouritesEl.hidden = favs.length === 0;
    this.menu.holdTooltips(); // tiles drawn while the menu is open (an index refresh)
    this.#requestHeight(panelHeight({ results: this.results.length, favorites: favs.length, query }));
    this.icons.load(this.favouritesEl.children, (t) => favs[Number(t.dataset.index)].path);
  }

  /**
   * Draws the result tiles for these entries, as ranked elsewhere, and loads their icons.
   * A tile whose markup is unchanged keeps its node; only the others are rebuilt.
   */
  drawResults(entries) {
    const markups = resultTileMarkups(entries, (path) => this.icons.known(path));
    const el = this.resultsEl;
    const drawn = this.tileMarkups ?? [];
    if (el.children.length !== drawn.length) drawn.length = 0; // changed by someone else: start over
    while (el.children.length > markups.length) el.lastElementChild.remove();
    drawn.length = Math.min(drawn.length, markups.length);
    const changed = [];
    markups.forEach((m, i) => {
      if (drawn[i] !== m) changed.push(i);
    });
    if (changed.length) {
      const template = this.doc.createElement('template');
      template.innerHTML = changed.map((i) => markups[i]).join('');
      const fresh = [...template.content.children];
      changed.forEach((i, k) => {
        if (i < el.children.length) el.children[i].replaceWith(fresh[k]);
        else el.append(fresh[k]);
      });
    }
    this.tileMarkups = markups;
    this.#markSelected();
    el.hidden = entries.length === 0;
    this.icons.load(el.children, (t) => entries[Number(t.dataset.index)].path);
  }

  #markSelected() {
    for (const tile of this.resultsEl.children) {
      const on = Number(tile.dataset.index) === this.selected;
      if (tile.classList.contains('selected') !== on) tile.classList.toggle('selected', on);
    }
  }

  #requestHeight(height) {
    if (this.settings.shown || height === this.lastHeight) return;
    this.lastHeight = height;
    this.invoke(COMMANDS.resizeSearch, { height }).catch((error) => {
      console.warn('[search] resize failed', error);
      this.lastHeight = 0;
    });
  }

  /** Forgets the height last asked for, so the next render asks again. */
  forgetHeight() {
    this.lastHeight = 0;
  }

  /** Fetches the application list again; one refresh at a time. */
  refreshIndex() {
    if (this.refreshing) return this.refreshing;
    this.refreshing = this.invoke(COMMANDS.indexApps)
      .then((apps) => {
        const list = Array.isArray(apps) ? apps.filter((a) => a && typeof a.name === 'string' && typeof a.path === 'string') : [];
        // The same programs as last time keep the list, and with it what ranking had
        // prepared for it: showing the window again costs the first keystroke nothing.
        if (!sameApps(list, this.apps)) {
          this.apps = list;
          this.#prepareWhenIdle();
        }
        this.render();
      }, (error) => console.warn('[search] index failed', error))
      .finally(() => {
        this.refreshing = null;
      });
    return this.refreshing;
  }

  /**
   * Builds the name records of a new list a slice at a time while nobody types, then
   * its name order; a keystroke that comes first builds what is still missing itself.
   */
  #prepareWhenIdle() {
    const win = this.doc.defaultView;
    const idle = win.requestIdleCallback
      ? (f) => win.requestIdleCallback(f)
      : (f) => win.setTimeout(() => f({ timeRemaining: () => IDLE_SLICE_MS }), IDLE_WAIT_MS);
    const apps = this.apps;
    let next = 0;
    const step = (deadline) => {
      if (apps !== this.apps || this.disposed) return;
      while (next < apps.length && deadline.timeRemaining() > 1) this.records.get(apps[next++].name);
      if (next < apps.length) idle(step);
      else prepareRanking(apps, this.records);
    };
    idle(step);
  }

  /** Starts a program; on success records it, clears the query and closes the window. */
  async launch(entry) {
    if (!entry) return;
    try {
      await this.invoke(COMMANDS.launchApp, { path: entry.path });
    } catch (error) {
      console.warn('[search] launch failed', error);
      return;
    }
    this.launches.record(entry.path);
    this.input.value = '';
    this.selected = 0;
    this.render();
    await this.close();
  }

  /** Hides the window (the page stays loaded with its state). */
  async close() {
    this.closing = true;
    clearTimeout(this.blurTimer);
    this.menu.close();
    // Whatever the settings view does on its way out, the window closes.
    try {
      this.settings.beforeWindowClose();
    } catch (error) {
      console.warn('[search] settings reset failed', error);
    }
    try {
      await this.invoke(COMMANDS.closeCommand);
    } catch {
      await this.hideWindow().catch((error) => console.warn('[search] hiding the window failed', error));
    }
  }

  /** The window was shown by the shortcut: focus the input, play the entrance, refresh. */
  shown() {
    this.input.focus();
    this.appear();
    this.refreshIndex();
  }

  /** Plays the panel's entrance (fade in from 96 % scale). */
  appear() {
    this.panel.classList.remove('appear');
    void this.panel.offsetWidth; // restart the animation
    this.panel.classList.add('appear');
    // The entrance is dropped once over, even if the web view never reported its end
    // (a page hidden meanwhile), so that the panel is never left half faded.
    clearTimeout(this.appearTimer);
    this.appearTimer = setTimeout(() => this.panel.classList.remove('appear'), APPEAR_MS + 60);
  }

  dispose() {
    this.disposed = true;
    clearTimeout(this.blurTimer);
    clearTimeout(this.appearTimer);
    for (const off of this.listeners.splice(0)) off();
    this.menu.dispose();
    this.icons.dispose();
  }
}

function sameApps(a, b) {
  return a.length === b.length && a.every((x, i) => x.name === b[i].name && x.path === b[i].path);
}

function isEditable(el) {
  return !!el && (el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName));
}
