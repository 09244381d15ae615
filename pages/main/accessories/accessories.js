// The accessories of the running character: mounting them when a character comes on
// stage, keeping the store in step with what is mounted, the switch-time save, and the
// settings page's requests (guarded by character id and epoch).
import { EVENTS } from '../../shared/commands.js';
import { accessoryEditingEnabled, accessoryEditingSettled } from '../../shared/editing_flag.js';
import { emit as hostEmit, isHost, listen as hostListen } from '../../shared/glue.js';
import { showToast } from '../menus/toast.js';
import { AccessoryManager } from './accessory_manager.js';
import {
  CHARACTER_SWITCHED, dataUrlBytes, importedRecord, newAccessoryId, readFileBytes, sizeRefusal,
} from './import_file.js';
import { mountSpec } from './mount_spec.js';
import { isSlotKey, isValidRecord, slotInfo } from './slots.js';
import { LEGACY_CHARACTER_ID, readStore, recordsToSave, writeStore } from './store.js';
import { applyVisibility } from './visibility.js';

export const SAVE_FAILED = '配饰保存失败，请检查存储空间';
export const loadErrorToast = (message) => `配饰存档未载入：${message}`;
const invalidText = (characterId) => `[${characterId}] 配饰数据非法`;

export class Accessories {
  /**
   * @param {object} o
   * @param {() => object|null} o.running the running character runtime
   * @param {{current: object|null}} o.session the companion session view
   */
  constructor({
    running, session, storage = localStorage, emit = hostEmit, listen = hostListen, listening = isHost(),
    editing = { settled: () => accessoryEditingSettled, enabled: accessoryEditingEnabled },
    createManager = () => new AccessoryManager(),
  }) {
    this.running = running;
    this.session = session;
    this.storage = storage;
    this.emit = emit;
    this.editing = editing;
    this.createManager = createManager;
    this.records = [];
    this.failed = [];
    this.workSceneInstalled = undefined;
    this.loadError = null;
    this.epoch = 0;
    this.currentSlot = 'head';
    /** `(item, mode) => boolean`: opens the alignment bench on an item; set by the bench room. */
    this.onEdit = null;
    /** Called as the bench is about to open (the settings overlay folds away). */
    this.onBeforeBench = null;
    this.unlisten = [];
    this.disposed = false;
    if (listening) this.subscribe(listen);
  }

  subscribe(listen) {
    const on = (event, handler) => Promise.resolve(listen(event, (e) => handler(e.payload ?? {}))).then((off) => {
      if (this.disposed) off(); else this.unlisten.push(off);
    });
    on(EVENTS.accessoriesRequest, () => this.sendState());
    on(EVENTS.accessoriesAction, (p) => this.onAction(p));
    on(EVENTS.accessoriesEdit, (p) => this.onEditRequest(p));
    on(EVENTS.accessoriesImport, (p) => this.onImport(p));
  }

  /** Reads a character's store: {records, workSceneInstalled}; throws with the store's text. */
  read(characterId) {
    const store = readStore(this.storage, characterId);
    return { records: store.records, workSceneInstalled: store.workSceneInstalled };
  }

  /** Mounts `records` on `runtime` in order; returns the records that did not mount. */
  async mountAll(runtime, records, skipped, stillWanted = () => true) {
    const manager = this.createManager();
    runtime.accessories = manager;
    manager.init(runtime.root);
    const failed = [];
    for (const record of records) {
      if (!stillWanted()) break;
      try {
        const spec = mountSpec(record, runtime.profile);
        const bytes = record.origin === 'file' && record.data ? dataUrlBytes(record.data) : undefined;
        await manager.add(spec, bytes);
      } catch (error) {
        console.warn(skipped(record), error);
        failed.push(record);
      }
    }
    applyVisibility(runtime, this.session.current);
    return failed;
  }

  /** Start-up: read and mount the running character's accessories. */
  async mountStartup(runtime) {
    const id = runtime.profile.id;
    let read = { records: [], workSceneInstalled: undefined };
    try {
      read = this.read(id);
    } catch (error) {
      console.error('[Lumo] 配饰存档读取失败', error);
      this.loadError = error.message;
    }
    this.records = read.records;
    this.workSceneInstalled = read.workSceneInstalled;
    this.failed = await this.mountAll(runtime, read.records, (r) => `[Lumo] 配饰「${r.name}」没能挂上，已跳过`);
    if (this.loadError) showToast(loadErrorToast(this.loadError), 7000);
  }

  /** Switching, off stage: read (a failure fails the switch) and mount the next character's accessories. */
  async prepareSwitch(runtime, stillWanted) {
    const id = runtime.profile.id;
    const read = this.read(id);
    const failed = await this.mountAll(runtime, read.records, (r) => `[${id}] 配饰「${r.name}」已跳过`, stillWanted);
    return { ...read, failed };
  }

  /** Switching: the outgoing character's accessories must be saved before it leaves. */
  saveOutgoing() {
    if (!this.save()) throw new Error('outgoing accessories not saved');
  }

  /** Switching, committed: the next character's records become the running ones. */
  adopt(prepared) {
    this.epoch += 1;
    this.records = prepared.records;
    this.failed = prepared.failed;
    this.workSceneInstalled = prepared.workSceneInstalled;
    this.loadError = null;
  }

  /** Frame step and after each change. */
  applyVisibility() {
    this.applyVisibilityOf(this.running());
  }

  applyVisibilityOf(runtime) {
    applyVisibility(runtime, this.session.current);
  }

  /** Writes the running character's mounted accessories (and those that failed) back to its store. */
  save() {
    const runtime = this.running();
    if (!runtime?.accessories) return false;
    const id = runtime.profile.id;
    if (this.loadError) {
      console.error(`[Lumo] 配饰存档未载入，不保存：${this.loadError}`);
      return false;
    }
    try {
      const specs = runtime.accessories.list().map((item) => item.spec);
      const records = recordsToSave(specs, this.records, this.failed, () => newAccessoryId());
      if (!records.every(isValidRecord)) throw new Error(invalidText(id));
      writeStore(this.storage, id, {
        legacyMigrated: id === LEGACY_CHARACTER_ID, records, workSceneInstalled: this.workSceneInstalled,
      });
      this.records = records;
      return true;
    } catch (error) {
      console.error('[Lumo] 配饰保存失败', error);
      showToast(SAVE_FAILED);
      return false;
    }
  }

  state() {
    const runtime = this.running();
    const items = (runtime?.accessories?.list() ?? []).map(({ spec }) => ({
      id: spec.id,
      name: spec.name || '未命名',
      slot: spec.slot ?? 'head',
      slotLabel: slotInfo(spec.slot ?? 'head').label,
      enabled: spec.enabled !== false,
    }));
    return { characterId: runtime?.profile.id ?? null, epoch: this.epoch, items };
  }

  sendState() {
    Promise.resolve(this.emit(EVENTS.accessoriesState, this.state())).catch(() => {});
  }

  /** Whether a request from the settings page was made for the character running now. */
  current(payload) {
    const runtime = this.running();
    return Boolean(runtime) && payload.characterId === runtime.profile.id && payload.epoch === this.epoch;
  }

  onAction(payload) {
    if (!this.current(payload)) { this.sendState(); return; }
    const manager = this.running().accessories;
    const item = manager?.find(payload.id);
    if (!item) return;
    if (payload.action === 'toggle') manager.setEnabled(item.spec.id, item.spec.enabled === false);
    else manager.remove(item.spec.id);
    this.applyVisibility();
    this.save();
    this.sendState();
  }

  async onEditRequest(payload) {
    if (!this.current(payload)) { this.sendState(); return; }
    const runtime = this.running();
    await this.editing.settled();
    if (this.running() !== runtime || !this.editing.enabled()) return;
    this.openBench(payload.id, 'edit');
  }

  /** Opens the alignment bench on a mounted accessory; false when there is no way in. */
  openBench(id, mode = 'edit') {
    const item = this.running()?.accessories?.find(id);
    if (item && this.onEdit) this.onBeforeBench?.();
    return Boolean(item && this.onEdit?.(item, mode));
  }

  async onImport(payload) {
    if (!this.current(payload)) { this.sendState(); return; }
    try {
      const runtime = this.running();
      const blob = await (await fetch(payload.data)).blob();
      if (this.running() !== runtime) throw new Error(CHARACTER_SWITCHED);
      if (isSlotKey(payload.slot)) this.currentSlot = payload.slot;
      const file = new File([blob], String(payload.name ?? ''), { type: blob.type || 'model/gltf-binary' });
      await this.importFile(file);
      this.sendState();
    } catch (error) {
      console.error('[Lumo] 搜索设置导入配饰失败', error);
      Promise.resolve(this.emit(EVENTS.accessoriesError, String(error?.message ?? error))).catch(() => {});
    }
  }

  /** Mounts a user's model file on the running character and stores it. */
  async importFile(file) {
    const runtime = this.running();
    const slot = this.currentSlot;
    const refusal = sizeRefusal(file.size);
    if (refusal) throw new Error(refusal);
    const { dataUrl, bytes } = await readFileBytes(file);
    if (this.running() !== runtime) throw new Error(CHARACTER_SWITCHED);
    const record = importedRecord({ fileName: file.name, slot, dataUrl });
    await runtime.accessories.add(mountSpec(record, runtime.profile), bytes);
    if (this.running() !== runtime) throw new Error(CHARACTER_SWITCHED);
    this.records = [...this.records, record];
    this.applyVisibility();
    if (this.save()) showToast(`已添加「${record.name}」`);
    return record;
  }

  dispose() {
    this.disposed = true;
    for (const off of this.unlisten.splice(0)) off();
  }
}
