// The settings view: shown in the search window instead of the launcher panel. It
// owns the switching between the two (window size, focus, the pet page's notice),
// the tab column and the bodies, each in a folder of its own.
import './settings.css';
import { openCharacterChannel } from '../../shared/character_channel.js';
import { COMMANDS, EVENTS } from '../../shared/commands.js';
import { panelHeight } from '../height.js';
import { ABOUT_HTML } from './about/about_body.js';
import { ACCESSORIES_HTML, AccessoriesBody } from './accessories/accessories_body.js';
import { AFFINITY_HTML, AffinityBody } from './affinity/affinity_body.js';
import { CHARACTERS_HTML, CharactersBody } from './characters/characters_body.js';
import { COMPANION_HTML, CompanionBody } from './companion/projects_body.js';
import { DATA_HTML, DataBody } from './data/data_body.js';
import { GENERAL_HTML, GeneralBody } from './general/general_body.js';
import { PrefsRecord } from './prefs_record.js';
import { REMINDERS_HTML, RemindersBody } from './reminders/reminders_body.js';
import { SEARCH_HTML, SearchBody } from './search/search_body.js';
import { settingsHtml, TabColumn } from './tabs.js';
import { TransitionGuard } from './transition_guard.js';

export class SettingsView {
  /**
   * Inert until start(): the panel can be built and tested without a view.
   * @param {{
   *   document: Document, invoke: Function, emit: Function, listen: Function, inHost: boolean,
   *   storage: Storage, editingEnabled: Promise<boolean>, alert?: (text: string) => void,
   * }} [deps]
   */
  constructor(deps = null) {
    this.deps = deps;
    this.isShown = false;
    this.guard = new TransitionGuard();
    this.panel = null;
    this.parts = [];
    this.off = [];
  }

  /** True while the settings view is shown instead of the search panel. */
  get shown() {
    return this.isShown;
  }

  /** True while the view is switching windows or a file chooser is up; focus loss does not close then. */
  get transitioning() {
    return this.guard.held || this.data?.choosing === true || this.accessories?.choosing === true;
  }

  /** Builds the view next to the search panel and listens for the core's requests. */
  async start(panel) {
    const { document, invoke, emit, listen, storage, editingEnabled } = this.deps;
    this.panel = panel;
    const root = document.createElement('section');
    root.id = 'settings-view';
    root.hidden = true;
    root.innerHTML = settingsHtml({
      general: GENERAL_HTML, companion: COMPANION_HTML, affinity: AFFINITY_HTML, characters: CHARACTERS_HTML,
      accessories: ACCESSORIES_HTML, search: SEARCH_HTML, reminders: REMINDERS_HTML, data: DATA_HTML, about: ABOUT_HTML,
    });
    document.body.append(root);
    this.root = root;
    this.back$ = root.querySelector('#settings-back');

    this.tabs = new TabColumn({ root, onSelect: (key) => this.#onTab(key) });
    this.prefs = new PrefsRecord(storage);
    this.general = new GeneralBody({
      root: this.tabs.body('general'), prefs: this.prefs, invoke, emit, listen, storage,
      alert: this.deps.alert ?? ((text) => document.defaultView.alert(text)),
    });
    this.general.render();
    this.reminders = new RemindersBody({ root: this.tabs.body('reminders'), storage, emit });
    this.characters = new CharactersBody({
      root: this.tabs.body('characters'), channel: openCharacterChannel({ isHost: () => this.deps.inHost, listen, emit }),
    });
    this.affinity = new AffinityBody({ root: this.tabs.body('affinity'), invoke, listen });
    this.data = new DataBody({
      root: this.tabs.body('data'), invoke, emit, storage, session: this.deps.session ?? document.defaultView.sessionStorage,
      onCleared: () => this.#afterClear(),
    });
    this.parts.push(this.tabs, this.general, this.reminders, this.characters, this.affinity, this.data,
      this.companion = new CompanionBody({ root: this.tabs.body('companion'), invoke, listen, shown: () => this.isShown && this.tabs.active === 'companion' }),
      new SearchBody({ root: this.tabs.body('search'), refreshIndex: () => panel.refreshIndex() }));

    const onBack = () => this.back();
    this.back$.addEventListener('click', onBack);
    this.off.push(() => this.back$.removeEventListener('click', onBack));

    this.off.push(this.guard.dropRepeatedPresses(document));

    // Accessory editing is off unless the core says otherwise: the tab goes then. The body
    // is made only once it is on, so that no accessory event is sent otherwise.
    editingEnabled.then((on) => {
      if (this.disposed) return;
      if (!on) { this.tabs.remove('accessories'); return; }
      this.accessories = new AccessoriesBody({ root: this.tabs.body('accessories'), emit, listen, invoke, editing: true });
      this.parts.push(this.accessories);
      this.tabs.reveal('accessories');
      this.accessories.load();
    });

    const subscribe = async (event, fn) => {
      const off = await listen(event, fn);
      if (this.disposed) off(); else this.off.push(off);
    };
    await Promise.all([
      subscribe(EVENTS.searchOpenSettingsRequest, () => this.openFromRequest()),
      subscribe(EVENTS.searchOpenSettings, () => this.openPrepared()),
      this.general.listening,
      this.affinity.listening,
    ]);
  }

  /** The page-kept data was cleared: everything that shows it starts over. */
  #afterClear() {
    this.panel?.favourites.reload();
    this.reminders.render();
    this.prefs.reload();
    this.general.render();
    this.panel?.render();
  }

  #onTab(key) {
    if (key === 'reminders') this.reminders.render();
    if (key === 'accessories') this.accessories?.load();
    if (key === 'characters') this.characters.refresh();
    if (key === 'companion') this.companion.open();
    if (key === 'affinity') this.affinity.open();
  }

  /** Swaps the panel for the view and tells the pet page the view is up. */
  #showView() {
    this.panel?.menu.close();
    this.prefs.reload();
    this.general.render();
    this.characters.refresh();
    if (this.panel) this.panel.panel.hidden = true;
    this.root.hidden = false;
    this.isShown = true;
    if (this.deps.inHost) {
      this.deps.emit(EVENTS.searchSettingsVisibility, true)
        .catch((error) => console.warn('[settings] visibility event failed', error));
    }
    this.panel?.forgetHeight();
    if (this.tabs.active === 'companion') this.companion.open();
    if (this.tabs.active === 'affinity') this.affinity.open();
  }

  /** The gear button. */
  openFromGear() {
    return this.openFromRequest();
  }

  /** The gear, or the core asking while the window is already up. */
  async openFromRequest() {
    if (!this.deps) return;
    if (!this.deps.inHost) {
      this.#showView();
      return;
    }
    if (!this.guard.take()) return;
    if (this.isShown) {
      this.back$.focus();
      this.guard.releaseLater();
      return;
    }
    const { invoke } = this.deps;
    try {
      await invoke(COMMANDS.prepareSettingsWindow);
      this.#showView();
      await invoke(COMMANDS.showPreparedWindow);
      this.back$.focus();
    } catch (error) {
      console.warn('[settings] open failed', error);
      await invoke(COMMANDS.showPreparedWindow).catch((e) => console.warn('[settings] show failed', e));
    } finally {
      this.guard.releaseLater();
    }
  }

  /** After the reload that ends a restore made here, the view comes back on the data tab with its note. */
  async resumeAfterRestore() {
    if (!this.data?.showsRestoreNote) return;
    this.tabs.select('data');
    await this.openFromRequest();
  }

  /** The core has prepared the window already (tray, pet menu, start-up request). */
  async openPrepared() {
    if (!this.deps) return;
    try {
      this.#showView();
      await this.deps.invoke(COMMANDS.showPreparedWindow);
      this.back$.focus();
    } catch (error) {
      console.warn('[settings] show failed', error);
    }
  }

  /** Back arrow, or Escape while the view is shown: the search panel again. */
  async back() {
    if (!this.deps || !this.isShown) return;
    // Escape with the reminder dialog open closes only the dialog.
    if (this.reminders.dialogOpen) {
      this.reminders.closeDialog();
      return;
    }
    if (this.affinity.menuOpen) return this.affinity.closeMenu();
    if (this.data.escape()) return;
    if (!this.guard.take()) return;
    const { invoke, emit } = this.deps;
    const panel = this.panel;
    try {
      panel.render();
      const height = panelHeight({ results: panel.results.length, favorites: panel.favourites.list.length, query: panel.query });
      if (this.deps.inHost) await invoke(COMMANDS.prepareSearchWindow, { height });
      if (this.deps.inHost) emit(EVENTS.searchSettingsVisibility, false).catch((error) => console.warn('[settings] visibility event failed', error));
      this.#showPanel();
      panel.lastHeight = height;
      if (this.deps.inHost) await invoke(COMMANDS.showPreparedWindow);
      panel.input.focus();
    } catch (error) {
      console.warn('[search] return from settings failed', error);
      await invoke(COMMANDS.showPreparedWindow).catch((e) => console.warn('[settings] show failed', e));
    } finally {
      this.guard.releaseLater();
    }
  }

  #showPanel() {
    this.root.hidden = true;
    this.isShown = false;
    if (this.panel) this.panel.panel.hidden = false;
  }

  /** The window is being closed: the page goes back to the search panel first. */
  beforeWindowClose() {
    this.companion?.reset();
    if (!this.isShown) return;
    this.#showPanel();
    this.panel?.forgetHeight();
    if (this.deps?.inHost) {
      this.deps.emit(EVENTS.searchSettingsVisibility, false)
        .catch((error) => console.warn('[settings] visibility event failed', error));
    }
  }

  dispose() {
    this.disposed = true;
    this.guard.dispose();
    for (const off of this.off.splice(0)) off();
    for (const part of this.parts.splice(0)) part.dispose();
    this.root?.remove();
  }
}
