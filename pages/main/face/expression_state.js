// The face's state without any rendering: the three current cells, the automatic
// blink, and the eyes' gaze offsets easing toward the cursor.

export const BLINK_SECONDS = 0.1;
export const GAZE_RATE = 10;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const toCell = (v) => (typeof v === 'number' && Number.isFinite(v) ? clamp(Math.floor(v), 0, 5) : 0);

export class ExpressionState {
  /** @param {{blinkIndex: number, proceduralGaze: boolean}} o @param {() => number} random in [0, 1) */
  constructor({ blinkIndex, proceduralGaze }, random = Math.random) {
    this.random = random;
    this.blinkIndex = blinkIndex;
    this.proceduralGaze = proceduralGaze;
    this.cells = [0, 0, 0];
    this.gx = 0;
    this.gy = 0;
    this.autoBlink = true;
    this.remaining = 0;
    this.wait = this.drawWait();
    this.channelCells = [0, 0, 0];
    this.gaze = [[0, 0], [0, 0], [0, 0]];
  }

  drawWait() {
    return 3 + this.random() * 3;
  }

  resetBlink() {
    this.remaining = 0;
    this.wait = this.drawWait();
  }

  setState(left, right, mouth) {
    this.cells[0] = toCell(left);
    this.cells[1] = toCell(right);
    this.cells[2] = toCell(mouth);
  }

  setAutoBlink(on) {
    const value = Boolean(on);
    if (value === this.autoBlink) return;
    this.autoBlink = value;
    this.resetBlink();
  }

  /** Cursor at (x, y) in a window of width × height CSS pixels. */
  setCursor(x, y, width, height) {
    if (!Number.isFinite(x) || !Number.isFinite(y) || !(width > 0) || !(height > 0)) return;
    this.gx = clamp((x / width - 0.5) * 0.16, -0.07, 0.07);
    this.gy = clamp((0.5 - y / height) * 0.2, -0.08, 0.08);
  }

  get blinking() {
    return this.remaining > 0;
  }

  /** Advances the blink and the gaze; fills channelCells and gaze for channels 0..2. */
  update(dt) {
    if (this.autoBlink && this.cells[0] === 0 && this.cells[1] === 0) {
      if (this.remaining > 0) {
        this.remaining = Math.max(0, this.remaining - dt);
      } else {
        this.wait -= dt;
        if (this.wait <= 0) {
          this.remaining = BLINK_SECONDS;
          this.wait = this.drawWait();
        }
      }
    } else {
      this.resetBlink();
    }
    const ease = 1 - Math.exp(-GAZE_RATE * dt);
    for (let side = 0; side < 3; side += 1) {
      const eye = side < 2;
      const cell = eye && this.remaining > 0 ? this.blinkIndex : this.cells[side];
      this.channelCells[side] = cell;
      let tx = 0;
      let ty = 0;
      if (this.proceduralGaze && eye && cell === 0) {
        tx = side === 0 ? this.gx : -this.gx;
        ty = this.gy;
      }
      const g = this.gaze[side];
      g[0] += (tx - g[0]) * ease;
      g[1] += (ty - g[1]) * ease;
    }
  }

  reset() {
    this.cells.fill(0);
    this.gx = 0;
    this.gy = 0;
    for (const g of this.gaze) g.fill(0);
    this.channelCells.fill(0);
    this.autoBlink = true;
    this.resetBlink();
  }
}
