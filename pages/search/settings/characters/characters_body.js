// The characters body: one card per registered character. The pet page decides which
// character runs; this body asks it over the character channel and shows its answers,
// with a response timer for when no answer comes.
import './characters.css';
import { assetUrl, CHARACTER_IDS, getProfile } from '../../../shared/characters.js';
import { escapeHtml } from '../../../shared/escape.js';
import { acceptsState, cardView, retryButtonsView, TEXT } from './character_cards.js';

export const RESPONSE_TIMEOUT_MS = 15000;

const PROFILES = CHARACTER_IDS.map(getProfile);

function portrait(profile) {
  const mark = profile.id === 'lumo01' ? '✦' : '🐾';
  const thumb = profile.thumbnailUrl
    ? `<img class="character-thumb" src="${escapeHtml(assetUrl(profile.thumbnailUrl))}" alt="">` : '';
  return `<div class="character-portrait" aria-hidden="true">${mark}${thumb}</div>`;
}

/** The body's markup for the given profiles. */
export function charactersHtml(profiles = PROFILES) {
  return `
  <h2>角色</h2>
  <p class="setting-lead">选择与你一起度过每一天的伙伴。</p>
  <div class="character-grid">
    ${profiles.map((p) => `
    <div class="character-card" data-character="${escapeHtml(p.id)}">
      ${portrait(p)}
      <strong class="character-name">${escapeHtml(p.displayName)}</strong>
      <button type="button" class="setting-button character-use" data-character-id="${escapeHtml(p.id)}" disabled>${TEXT.reading}</button>
    </div>`).join('')}
  </div>
  <p id="character-status" class="character-status" role="status" aria-live="polite"></p>
  <div class="character-actions">
    <button type="button" id="character-reload" class="setting-button" hidden>${TEXT.reload}</button>
    <button type="button" id="character-save" class="setting-button" hidden>${TEXT.retrySave}</button>
  </div>`;
}

export const CHARACTERS_HTML = charactersHtml();

export class CharactersBody {
  /**
   * @param {{
   *   root: HTMLElement,
   *   channel: ReturnType<import('../../../shared/character_channel.js').openCharacterChannel>,
   *   profiles?: object[],
   * }} deps the channel is this body's: it closes it on dispose
   */
  constructor({ root, channel, profiles = PROFILES }) {
    this.root = root;
    this.channel = channel;
    this.profiles = profiles;
    this.state = null;
    this.timer = null;
    this.status$ = root.querySelector('#character-status');
    this.reload$ = root.querySelector('#character-reload');
    this.save$ = root.querySelector('#character-save');
    for (const img of root.querySelectorAll('.character-thumb')) {
      img.addEventListener('error', () => img.remove(), { once: true });
    }
    this.onClick = (e) => {
      const use = e.target.closest?.('.character-use');
      if (use) this.select(use.dataset.characterId);
      else if (e.target.closest?.('#character-reload')) this.readAgain();
      else if (e.target.closest?.('#character-save')) this.send({ type: 'save' });
    };
    root.addEventListener('click', this.onClick);
    this.unsubscribe = channel.on((message) => {
      if (message.type === 'state') this.onState(message.state);
    });
  }

  /** Asks the pet page for its state (the view shown, the tab clicked, "重新读取"). */
  refresh() {
    this.status$.textContent = TEXT.readingState;
    this.reload$.hidden = true;
    this.arm(TEXT.noAnswer);
    return this.send({ type: 'query' });
  }

  /** "重新读取": a pet page that could not load a character is asked to load again first. */
  async readAgain() {
    if (!this.state?.ready && !(await this.send({ type: 'retry' }))) return;
    await this.refresh();
  }

  select(id) {
    const sent = this.send({ type: 'select', id });
    this.arm(TEXT.switchNoAnswer);
    return sent;
  }

  /** Sends one message; resolves false (and says the pet cannot be reached) when it fails. */
  async send(message) {
    try {
      await this.channel.send(message);
      return true;
    } catch (error) {
      console.warn('[settings] character message failed', error);
      this.cancelTimer();
      this.status$.textContent = TEXT.unreachable;
      this.reload$.hidden = false;
      for (const button of this.root.querySelectorAll('.character-use')) button.disabled = true;
      return false;
    }
  }

  /** One response timer: arming replaces the running one. */
  arm(text) {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.status$.textContent = text;
      this.reload$.hidden = false;
    }, RESPONSE_TIMEOUT_MS);
  }

  cancelTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  onState(state) {
    if (this.disposed || !acceptsState(this.state, state)) return;
    this.state = state;
    this.cancelTimer();
    this.status$.textContent = state.message;
    const buttons = retryButtonsView(state);
    this.reload$.hidden = buttons.reloadHidden;
    this.reload$.textContent = buttons.reloadText;
    this.save$.hidden = buttons.saveHidden;
    for (const card of this.root.querySelectorAll('.character-card')) {
      const profile = this.profiles.find((p) => p.id === card.dataset.character);
      if (!profile) continue;
      const view = cardView(state, profile);
      const button = card.querySelector('.character-use');
      card.classList.toggle('current', view.current);
      button.textContent = view.text;
      button.disabled = view.disabled;
      button.setAttribute('aria-label', view.label);
      button.setAttribute('aria-pressed', String(view.pressed));
    }
    if (state.pendingId !== null) this.arm(TEXT.stillLoading);
  }

  dispose() {
    this.disposed = true;
    this.cancelTimer();
    this.root.removeEventListener('click', this.onClick);
    this.unsubscribe();
    this.channel.dispose();
  }
}
