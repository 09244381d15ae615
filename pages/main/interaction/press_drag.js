// Press and drag. A primary press on the pet starts a press; once the cursor has
// moved more than 3 px the window follows it, one step per frame, in physical
// pixels read from the global cursor. A release that never moved is a click on the
// pet. The settings overlay's title bar starts a press the same way through
// `beginFromPanel` (that one never counts as a click).
import { dragStep } from './probe_rules.js';

export class PressDrag {
  /**
   * @param {{
   *   element: EventTarget, ops: object, facts: import('./window_facts.js').WindowFacts,
   *   hitTest: (x: number, y: number) => boolean, lock: {hold: (name: string) => () => void},
   *   onPetClick: () => void, onDragEnd?: (position: {x: number, y: number}) => void,
   *   win?: Window,
   * }} o
   */
  constructor({ element, ops, facts, hitTest, lock, onPetClick, onDragEnd = () => {}, win = window }) {
    this.element = element;
    this.ops = ops;
    this.facts = facts;
    this.hitTest = hitTest;
    this.lock = lock;
    this.onPetClick = onPetClick;
    this.onDragEnd = onDragEnd;
    this.win = win;
    this.press = null;
    this.stepping = null; // the drag step in flight
    this.clicks = 0;
    this.drags = 0;
    this.onDown = this.onDown.bind(this);
    this.onUp = this.onUp.bind(this);
    this.onCancel = this.onCancel.bind(this);
    element.addEventListener('pointerdown', this.onDown);
    // Seen before any other handler, wherever the release happens.
    win.addEventListener('pointerup', this.onUp, true);
    win.addEventListener('pointercancel', this.onCancel, true);
  }

  get pressing() {
    return this.press !== null;
  }

  onDown(event) {
    if (event.button !== 0 || this.press) return;
    if (!this.hitTest(event.clientX, event.clientY)) return;
    this.begin(event, false);
  }

  /** Starts a press from a panel's title bar: it can drag the window, never click the pet. */
  beginFromPanel(event) {
    if (event.button !== 0 || this.press) return;
    this.begin(event, true);
  }

  begin(event, fromPanel) {
    const press = {
      moved: false,
      fromPanel,
      start: { x: this.facts.x, y: this.facts.y },
      startCursor: null,
      last: null,
      startRead: null,
      release: this.lock.hold('press'),
    };
    this.press = press;
    try {
      event.target?.setPointerCapture?.(event.pointerId);
    } catch {
      // Capture is a nicety; the release is seen on the window anyway.
    }
    // Where the press happened: the event's own screen point when it has one, since
    // on a busy machine the event can reach the page after the cursor has moved on
    // (a read of the cursor then would turn a quick drag into a click).
    if (Number.isFinite(event.screenX) && Number.isFinite(event.screenY)) {
      press.startCursor = { x: event.screenX * this.facts.scale, y: event.screenY * this.facts.scale };
      return;
    }
    press.startRead = this.ops.cursorPosition().then((cursor) => {
      press.startCursor = { x: cursor.x, y: cursor.y };
    }, (error) => {
      console.error('[Lumo] 读取光标失败，本次拖动不可用：', error);
    });
  }

  /** Frame step: one drag step at a time while pressing and the start cursor is known. */
  step() {
    const press = this.press;
    if (!press || !press.startCursor || this.stepping) return;
    this.stepping = this.dragOnce(press).finally(() => { this.stepping = null; });
  }

  async dragOnce(press) {
    try {
      const cursor = await this.ops.cursorPosition();
      const next = dragStep({ start: press.start, startCursor: press.startCursor, cursor, moved: press.moved });
      press.moved = next.moved;
      const p = next.position;
      if (!p || (press.last && press.last.x === p.x && press.last.y === p.y)) return;
      press.last = p;
      this.facts.x = p.x;
      this.facts.y = p.y;
      await this.ops.setPosition(p.x, p.y);
    } catch (error) {
      console.error('[Lumo] 移动窗口失败（检查 set-position 权限）：', error);
    }
  }

  onUp(event) {
    if (event.button === 0) this.end(true);
  }

  onCancel() {
    this.end(false);
  }

  end(released) {
    const press = this.press;
    if (!press) return;
    this.press = null;
    press.release();
    // The press is judged where the cursor was let go: one last step after the one in
    // flight decides whether it moved (and puts the window there), then the facts are
    // read from the window itself.
    Promise.all([this.stepping, press.startRead])
      .then(() => (released && press.startCursor ? this.dragOnce(press) : null))
      .then(() => {
        if (press.moved) this.drags += 1;
        if (released && !press.moved && !press.fromPanel) {
          this.clicks += 1;
          this.onPetClick();
        }
        return this.facts.refresh();
      })
      .then(() => {
        if (press.moved && press.last) this.onDragEnd({ ...press.last });
      })
      .catch((error) => console.error('[Lumo] 按下结束处理失败：', error));
  }

  dispose() {
    if (this.press) this.press.release();
    this.press = null;
    this.element.removeEventListener('pointerdown', this.onDown);
    this.win.removeEventListener('pointerup', this.onUp, true);
    this.win.removeEventListener('pointercancel', this.onCancel, true);
  }
}
