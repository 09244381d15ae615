// The accessories body: the pet page owns the accessories; this body asks for them by
// slot, shows them as rows, and sends the user's toggles, removals, fine-tune requests
// and imported model files back as events carrying the character and epoch it was shown.
import './accessories.css';
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { accessoryRowsHtml, BODY_SLOTS, isAccessoryState, TEXT } from './accessory_rows.js';

export const LOAD_TIMEOUT_MS = 5000;

export const ACCESSORIES_HTML = `
  <div class="setting-head-row">
    <div>
      <h2>配饰</h2>
      <p class="setting-lead">管理桌宠当前使用的配饰</p>
    </div>
    <button type="button" id="accessory-add" class="setting-button primary" disabled>添加配饰</button>
    <input type="file" id="accessory-file" accept=".glb,.gltf,model/gltf-binary,model/gltf+json" hidden />
  </div>
  <div class="accessory-slots" role="group" aria-label="挂点">
    ${BODY_SLOTS.map(([key, label]) => `<button type="button" class="accessory-slot${key === 'head' ? ' active' : ''}" data-slot="${key}" aria-pressed="${key === 'head'}">${label}</button>`).join('\n    ')}
  </div>
  <p id="accessory-status" class="accessory-status" role="status" aria-live="polite"></p>
  <div id="accessory-list" class="accessory-list"><p class="accessory-note">${TEXT.loading}</p></div>`;

/** A file's content as a data URL. */
export function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

export class AccessoriesBody {
  /**
   * @param {{
   *   root: HTMLElement, emit: Function, listen: Function, invoke: Function, editing: boolean,
   *   readDataUrl?: (file: File) => Promise<string>,
   * }} deps
   */
  constructor({ root, emit, listen, invoke, editing, readDataUrl }) {
    this.root = root;
    this.emit = emit;
    this.listen = listen;
    this.invoke = invoke;
    this.editing = editing;
    this.window = root.ownerDocument.defaultView;
    this.readDataUrl = readDataUrl ?? readAsDataUrl;
    this.slot = 'head';
    /** The last state the pet page sent: {characterId, epoch, items}. */
    this.state = null;
    this.pending = false;
    this.timer = null;
    this.listening = null;
    this.off = [];
    this.disposed = false;
    this.list$ = root.querySelector('#accessory-list');
    this.status$ = root.querySelector('#accessory-status');
    this.add$ = root.querySelector('#accessory-add');
    this.file$ = root.querySelector('#accessory-file');

    this.onClick = (e) => {
      const slot = e.target.closest?.('.accessory-slot');
      const act = e.target.closest?.('[data-acc-act]');
      if (slot) this.selectSlot(slot.dataset.slot);
      else if (act) this.act(act.dataset.accAct, act.dataset.id);
      else if (e.target.closest?.('#accessory-add, [data-acc-add]')) this.chooseFile();
      else if (e.target.closest?.('#accessory-retry')) this.load();
    };
    // The desktop's file chooser takes the focus from the window, which would close it:
    // until the window has the focus again the view counts as busy.
    this.choosing = false;
    this.onFocus = () => { this.choosing = false; };
    this.onFile = () => {
      this.choosing = false;
      const file = this.file$.files?.[0] ?? null;
      this.file$.value = '';
      if (file) this.importFile(file);
    };
    root.addEventListener('click', this.onClick);
    this.file$.addEventListener('change', this.onFile);
    this.window.addEventListener('focus', this.onFocus);
  }

  /** Asks the pet page for its accessories; without an answer in 5 s the body says so. */
  load() {
    if (this.disposed) return;
    this.pending = true;
    this.list$.innerHTML = `<p class="accessory-note">${TEXT.loading}</p>`;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.#failed(), LOAD_TIMEOUT_MS);
    this.#subscribe()
      .then(() => this.emit(EVENTS.accessoriesRequest))
      .catch((error) => this.#failed(error));
  }

  /** The answers are listened for once, before the first request goes out. */
  #subscribe() {
    this.listening ??= Promise.all([
      this.listen(EVENTS.accessoriesState, (e) => this.#onState(e.payload)),
      this.listen(EVENTS.accessoriesError, (e) => this.#onError(e.payload)),
    ]).then((offs) => {
      if (this.disposed) for (const off of offs) off();
      else this.off.push(...offs);
    });
    return this.listening;
  }

  #failed(error) {
    if (this.disposed || !this.pending) return;
    this.pending = false;
    clearTimeout(this.timer);
    console.warn('[search] accessory communication failed', error ?? 'no answer');
    this.list$.innerHTML = `<div class="accessory-failed"><p>${TEXT.failed}</p>`
      + `<button type="button" id="accessory-retry" class="setting-button">${TEXT.reload}</button></div>`;
  }

  #onState(payload) {
    if (this.disposed || !isAccessoryState(payload)) return;
    this.pending = false;
    clearTimeout(this.timer);
    this.state = payload;
    this.add$.disabled = false;
    this.render();
  }

  #onError(text) {
    if (this.disposed || typeof text !== 'string') return;
    console.warn('[search] accessory import failed', text);
    this.status$.textContent = TEXT.importFailed(text);
  }

  render() {
    if (!this.state) return;
    this.list$.innerHTML = accessoryRowsHtml(this.state.items, this.slot, this.editing);
  }

  selectSlot(key) {
    this.slot = key;
    for (const button of this.root.querySelectorAll('.accessory-slot')) {
      const on = button.dataset.slot === key;
      button.classList.toggle('active', on);
      button.setAttribute('aria-pressed', String(on));
    }
    this.load();
  }

  /** A row's button: toggle and remove are answered with a new state; fine-tune hands over to the stage. */
  act(action, id) {
    if (!this.state) return;
    const { characterId, epoch } = this.state;
    const sent = action === 'edit'
      ? Promise.resolve()
        .then(() => this.emit(EVENTS.accessoriesEdit, { id, characterId, epoch }))
        .then(() => this.invoke(COMMANDS.closeCommand))
      : Promise.resolve().then(() => this.emit(EVENTS.accessoriesAction, { id, characterId, epoch, action }));
    sent.catch((error) => console.warn('[search] accessory communication failed', error));
  }

  chooseFile() {
    if (!this.state) return;
    this.file$.value = '';
    this.choosing = true;
    this.file$.click();
  }

  /** Sends a chosen model file to the pet page, for the character and slot on show. */
  async importFile(file) {
    if (!this.state) return;
    const { characterId, epoch } = this.state;
    const slot = this.slot;
    this.status$.textContent = '';
    let data;
    try {
      data = await this.readDataUrl(file);
    } catch (error) {
      console.warn('[search] accessory import failed', error);
      this.status$.textContent = TEXT.importFailed('文件读取失败');
      return;
    }
    if (this.disposed) return;
    try {
      await this.emit(EVENTS.accessoriesImport, { characterId, epoch, name: file.name, data, slot });
    } catch (error) {
      console.warn('[search] accessory import failed', error);
    }
  }

  dispose() {
    this.disposed = true;
    clearTimeout(this.timer);
    for (const off of this.off.splice(0)) off();
    this.root.removeEventListener('click', this.onClick);
    this.file$.removeEventListener('change', this.onFile);
    this.window.removeEventListener('focus', this.onFocus);
  }
}
