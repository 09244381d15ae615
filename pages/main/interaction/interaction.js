// The pet window's interaction, put together: window facts, the cursor probe, press
// and drag, the window preferences and the remembered position. main.js builds it,
// starts it once the stage runs, and joins `dragStep` and `probeStep` to the frame.
import { emit, invoke, listen } from '../../shared/glue.js';
import { CursorProbe } from './cursor_probe.js';
import { petHitTest } from './pet_hit.js';
import { PressDrag } from './press_drag.js';
import { WindowFacts } from './window_facts.js';
import { windowOps } from './window_ops.js';
import { WindowPosition } from './window_position.js';
import { WindowPrefs } from './window_prefs.js';

export class Interaction {
  /**
   * @param {{
   *   stage: object, characters: object, lock: import('./interactive_lock.js').InteractiveLock,
   *   onPetClick: () => void, sessionTimer?: {hitTest: (x: number, y: number) => boolean} | null,
   *   editorHit?: (x: number, y: number) => boolean, ops?: object, storage?: Storage, win?: Window,
   * }} o
   */
  constructor({ stage, characters, lock, onPetClick, sessionTimer = null, editorHit, ops = windowOps(),
    storage = localStorage, win = window }) {
    const hitTest = petHitTest({ stage, characters, win });
    const pressing = () => this.press.pressing;
    this.ops = ops;
    this.facts = new WindowFacts({ ops, pressing, win });
    this.position = new WindowPosition({ ops, facts: this.facts, storage, pressing, win });
    this.press = new PressDrag({
      element: stage.canvas, ops, facts: this.facts, hitTest, lock, onPetClick, win,
      onDragEnd: (p) => this.position.remember(p),
    });
    this.probe = new CursorProbe({
      ops, facts: this.facts, hitTest, lock, pressing, sessionTimer, editorHit,
      clickThrough: () => this.prefs.clickThrough,
      gaze: (x, y) => characters.setCursor(x, y),
    });
    this.prefs = new WindowPrefs({ ops, storage, invoke, emit, listen, probe: this.probe, lock });
    this.dragStep = () => this.press.step();
    this.probeStep = () => this.probe.step();
  }

  /** Inside the desktop app: preferences, pass-through on, the facts and their refresh, the remembered place, the listeners. */
  async start() {
    if (!this.ops.available) return;
    try {
      await this.ops.setAlwaysOnTop(this.prefs.prefs.alwaysOnTop);
    } catch (error) {
      console.error('[Lumo] 设置窗口置顶失败：', error);
    }
    try {
      await this.ops.setIgnoreCursorEvents(true);
      this.probe.interactive = false;
    } catch (error) {
      this.probe.interactive = null;
      console.error('[Lumo] 开启点击穿透失败：', error);
    }
    await this.facts.start();
    await this.position.start();
    await this.prefs.start();
  }

  dispose() {
    this.prefs.dispose();
    this.probe.dispose();
    this.press.dispose();
    this.position.dispose();
    this.facts.dispose();
  }
}
