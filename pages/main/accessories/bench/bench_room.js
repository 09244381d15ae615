// The bench room: opens the alignment bench when the editing tools are on, creating it
// for the running character on first use, dropping it when the character changes, and
// saving and handing back to the settings page when the user is done.
import { EVENTS } from '../../../shared/commands.js';
import { accessoryEditingEnabled } from '../../../shared/editing_flag.js';
import { emit as hostEmit } from '../../../shared/glue.js';
import { AlignmentBench } from './bench.js';
import { createPose } from './pose.js';

export class BenchRoom {
  /**
   * @param {{
   *   stage: {camera: object, scene: object, spin: number}, characters: {running: object|null},
   *   accessories: {save: () => boolean, onEdit: Function|null}, lock: object, session: {current: object|null},
   *   emit?: Function, editingEnabled?: () => boolean, doc?: Document, win?: Window,
   * }} o
   */
  constructor({
    stage, characters, accessories, lock, session,
    emit = hostEmit, editingEnabled = accessoryEditingEnabled, doc = document, win = window,
  }) {
    this.stage = stage;
    this.characters = characters;
    this.accessories = accessories;
    this.lock = lock;
    this.emit = emit;
    this.editingEnabled = editingEnabled;
    this.doc = doc;
    this.win = win;
    this.pose = createPose({ stage, runtime: () => characters.running, session });
    this.bench = null;
    this.benchRuntime = null;
    accessories.onEdit = (item, mode) => this.open(item, mode);
  }

  /** Opens the bench on a mounted `item` of the running character; false when there is no way in. */
  open(item, mode = 'edit') {
    const runtime = this.characters.running;
    if (!this.editingEnabled() || !runtime?.root || !runtime.accessories?.items.includes(item)) return false;
    if (this.benchRuntime !== runtime) this.drop();
    this.bench ??= new AlignmentBench({
      doc: this.doc,
      win: this.win,
      camera: this.stage.camera,
      scene: this.stage.scene,
      runtime,
      pose: this.pose,
      lock: this.lock,
      onDone: () => this.done(),
    });
    this.benchRuntime = runtime;
    this.bench.open(item, mode);
    return true;
  }

  get visible() {
    return Boolean(this.bench?.visible);
  }

  done() {
    this.accessories.save();
    Promise.resolve(this.emit(EVENTS.searchOpenSettings, null)).catch((error) => console.warn('[Lumo] 设置窗口未能打开', error));
  }

  /** Frame step: a bench made for another character goes; the open one follows the pet. */
  update() {
    if (!this.bench) return;
    if (this.characters.running !== this.benchRuntime) this.drop();
    else this.bench.update();
  }

  drop() {
    this.bench?.dispose();
    this.bench = null;
    this.benchRuntime = null;
  }

  dispose() {
    this.drop();
    if (this.accessories.onEdit) this.accessories.onEdit = null;
  }
}
