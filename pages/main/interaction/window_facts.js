// The pet window's cached facts: its outer position (physical pixels) and its scale
// (physical pixels per CSS pixel). Read at start, every 2 s while no press is in
// progress, and at the end of every press; the drag writes the position it sets.

export const FACTS_REFRESH_MS = 2000;

export class WindowFacts {
  /** @param {{ops: object, pressing?: () => boolean, win?: Window}} o */
  constructor({ ops, pressing = () => false, win = window }) {
    this.ops = ops;
    this.pressing = pressing;
    this.win = win;
    this.x = 0;
    this.y = 0;
    this.scale = 1;
    this.timer = null;
    this.reading = null;
  }

  /** Reads position and scale again; a failure is logged and keeps the cached values. */
  refresh() {
    if (this.reading) return this.reading;
    this.reading = (async () => {
      try {
        const [position, scale] = await Promise.all([this.ops.outerPosition(), this.ops.scaleFactor()]);
        if (Number.isFinite(position?.x) && Number.isFinite(position?.y)) {
          this.x = position.x;
          this.y = position.y;
        }
        if (Number.isFinite(scale) && scale > 0) this.scale = scale;
      } catch (error) {
        console.error('[Lumo] 读取窗口位置失败：', error);
      } finally {
        this.reading = null;
      }
    })();
    return this.reading;
  }

  /** Reads the facts now and then every 2 s, skipping reads while a press is in progress. */
  start() {
    this.timer = this.win.setInterval(() => {
      if (!this.pressing()) this.refresh();
    }, FACTS_REFRESH_MS);
    return this.refresh();
  }

  /** The window's size in CSS pixels. */
  get width() {
    return this.win.innerWidth;
  }

  get height() {
    return this.win.innerHeight;
  }

  dispose() {
    if (this.timer !== null) this.win.clearInterval(this.timer);
    this.timer = null;
  }
}
