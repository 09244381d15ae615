// The running character and the choice of it: the start-up load with its fallback,
// switching on request through the selection authority, and the character channel
// to the settings page.
import { emit, isHost } from '../../shared/glue.js';
import { FALLBACK_CHARACTER_ID, getProfile } from '../../shared/characters.js';
import { openCharacterChannel } from '../../shared/character_channel.js';
import { EVENTS } from '../../shared/commands.js';
import { showToast } from '../menus/toast.js';
import { loadCharacterAssets } from './asset_loader.js';
import { CharacterRuntime } from './character_runtime.js';
import { CharacterSwitcher } from './character_switcher.js';
import { showLoadFailure } from './load_failure.js';
import { readSelection } from './selection.js';
import { SelectionAuthority } from './selection_authority.js';

export const FALLBACK_TOAST = '上次选择的角色暂时无法加载，已使用默认角色。';
export const NOT_READY = '当前角色尚未就绪';

const plainFetch = () => globalThis.fetch.bind(globalThis);

export class CharacterManager {
  /**
   * @param {object} o
   * @param {import('../stage/stage.js').Stage} o.stage
   * @param {{current: object|null}} o.session the companion session view
   * @param {() => typeof fetch} [o.assetFetch] the fetch a new runtime loads its files with
   */
  constructor({ stage, session, assetFetch = plainFetch, storage = localStorage, doc = document, win = window }) {
    this.stage = stage;
    this.session = session;
    this.assetFetch = assetFetch;
    this.doc = doc;
    this.win = win;
    this.manualExpressions = new URLSearchParams(win.location.search).has('expressions');
    this.running = null;
    this.accessories = null;
    this.switcher = null;
    this.startup = null;
    this.started = false;
    this.closing = false;
    this.selection = readSelection(storage);
    this.authority = new SelectionAuthority({
      pendingId: this.selection.id,
      storage,
      notify: (state) => this.notify(state),
      switchCharacter: (id) => this.switchNow(id),
      runningId: () => this.running?.profile.id ?? null,
    });
    this.channel = openCharacterChannel();
    this.channel.on((message) => {
      if (message.type !== 'state') this.onChannelMessage(message);
    });
  }

  createRuntime(profile) {
    const fetchImpl = this.assetFetch();
    return new CharacterRuntime(profile, {
      manualExpressions: this.manualExpressions,
      loadAssets: (p) => loadCharacterAssets(p, { fetchImpl }),
    });
  }

  async loadWithFallback(id) {
    let runtime = this.createRuntime(getProfile(id));
    try {
      await runtime.initialize();
      return { runtime, fallback: false };
    } catch (error) {
      console.error('[Lumo] 角色加载失败', error);
      if (id === FALLBACK_CHARACTER_ID) throw error;
    }
    runtime = this.createRuntime(getProfile(FALLBACK_CHARACTER_ID));
    await runtime.initialize();
    return { runtime, fallback: true };
  }

  setDataset(key, value) {
    this.doc.documentElement.dataset[key] = value;
  }

  /** Loads the stored choice (or the fallback) and puts it on stage. */
  start() {
    this.setDataset('modelStatus', 'loading');
    this.startup = this.load();
    return this.startup;
  }

  async load() {
    const { selection } = this;
    try {
      const { runtime, fallback } = await this.loadWithFallback(selection.id);
      if (this.closing) { runtime.dispose(); return; }
      const message = fallback ? FALLBACK_TOAST : selection.warning;
      if (message) showToast(message, 7000);
      this.running = runtime;
      performance.mark('lumo:character-ready'); // start-up timeline, read by bench/stage/model_start.py
      // Mounted before the model goes on stage, so its first frame shows it dressed
      // (and the first frame's shader compiling does not hold the mounting up).
      await this.accessories?.mountStartup(runtime);
      this.stage.show(runtime);
      this.started = true;
      performance.mark('lumo:loaded'); // start-up timeline, read by bench/stage/model_start.py
      this.setDataset('modelStatus', 'loaded');
      this.setDataset('character', runtime.profile.id);
      this.authority.ready(message);
    } catch (error) {
      console.error('[Lumo] 角色无法加载', error);
      this.setDataset('modelStatus', 'error');
      showLoadFailure(this.doc.getElementById('stage') ?? this.doc.body, this.win);
      this.authority.unavailable();
    }
  }

  notify(state) {
    this.win.dispatchEvent(new CustomEvent('lumo:character-state', { detail: state }));
    this.channel?.send({ type: 'state', state }).catch((error) => console.warn('[Lumo] 角色状态发送失败', error));
  }

  /** Joins the accessories room: start-up mounting and the switch-time save and adoption. */
  useAccessories(accessories) {
    this.accessories = accessories;
  }

  /** Runs the authority's choose (what the settings page's `select` does). */
  choose(id) {
    return this.authority.choose(id);
  }

  /** Replaces the running character; resolves with {status, id}. */
  async switchNow(id) {
    getProfile(id);
    await this.startup;
    if (this.closing || !this.started) throw new Error(NOT_READY);
    if (!this.switcher) {
      this.switcher = new CharacterSwitcher({
        running: this.running,
        createRuntime: (profile) => this.createRuntime(profile),
        prepare: (runtime, current) => this.accessories?.prepareSwitch(runtime, current),
        activate: (runtime) => {
          runtime.syncCompanion(this.session.current);
          this.accessories?.applyVisibilityOf(runtime);
        },
        saveOutgoing: () => this.accessories?.saveOutgoing(),
        commit: (next, old, prepared) => {
          this.stage.show(next);
          this.running = next;
          if (prepared) this.accessories?.adopt(prepared);
          this.setDataset('character', next.profile.id);
        },
      });
    }
    const result = await this.switcher.switchTo(id);
    if (result.status === 'switched' && isHost()) emit(EVENTS.accessoriesRequest, {}).catch(() => {});
    return result;
  }

  onChannelMessage(message) {
    switch (message.type) {
      case 'query': this.notify(this.authority.snapshot()); break;
      case 'select':
        if (typeof message.id !== 'string') return;
        this.authority.choose(message.id).catch((error) => console.error('[Lumo] 角色选择失败', error));
        break;
      case 'save': this.authority.retrySave(); break;
      case 'retry': if (this.authority.mayRetry()) this.win.location.reload(); break;
      default: break;
    }
  }

  /** Frame step: head-look, behaviour and face of the running character. */
  update(dt) {
    this.running?.update(dt, this.stage.camera);
  }

  setCursor(x, y) {
    this.running?.setCursor(x, y);
  }

  dispose() {
    if (this.closing) return;
    this.closing = true;
    this.channel.dispose();
    if (this.switcher) this.switcher.close();
    else this.running?.dispose();
  }
}
