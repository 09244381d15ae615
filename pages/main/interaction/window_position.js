// Where the pet's window is: remembered across restarts (written when a drag ends,
// never during it), restored at start when it still lies on a connected monitor, and
// moved back fully onto the nearest monitor when the monitor layout changes and the
// window would be lost off every monitor.

export const POSITION_KEY = 'lumo.window-position.v1';
export const POSITION_SCHEMA = 1;
// Anything beyond this is no desktop's coordinate (the host refuses it too).
const MAX_COORDINATE = 1e6;
export const LAYOUT_POLL_MS = 1000;

/**
 * The remembered position, or null with the reason it cannot be used.
 * @returns {{position: {x: number, y: number} | null, error: string | null}}
 */
export function parseStoredPosition(text) {
  if (text === null || text === undefined) return { position: null, error: null };
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { position: null, error: `not JSON: ${error.message}` };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return { position: null, error: 'not an object' };
  if (value.schemaVersion !== POSITION_SCHEMA) return { position: null, error: `schemaVersion ${JSON.stringify(value.schemaVersion)}` };
  const { x, y } = value;
  if (!Number.isInteger(x) || !Number.isInteger(y)) return { position: null, error: 'x and y must be integers' };
  if (Math.abs(x) > MAX_COORDINATE || Math.abs(y) > MAX_COORDINATE) return { position: null, error: `coordinates out of range: ${x}, ${y}` };
  return { position: { x, y }, error: null };
}

export function positionText({ x, y }) {
  return JSON.stringify({ schemaVersion: POSITION_SCHEMA, x, y });
}

/** The monitors as host rectangles {x, y, width, height, work: {...}} (physical pixels), bad rows left out. */
export function monitorRects(monitors) {
  const rects = [];
  for (const m of Array.isArray(monitors) ? monitors : []) {
    const r = { x: m?.position?.x, y: m?.position?.y, width: m?.size?.width, height: m?.size?.height };
    if (![r.x, r.y, r.width, r.height].every(Number.isFinite) || r.width <= 0 || r.height <= 0) continue;
    const wa = m.workArea;
    const w = { x: wa?.position?.x, y: wa?.position?.y, width: wa?.size?.width, height: wa?.size?.height };
    const workOk = [w.x, w.y, w.width, w.height].every(Number.isFinite) && w.width > 0 && w.height > 0;
    rects.push({ ...r, work: workOk ? w : { x: r.x, y: r.y, width: r.width, height: r.height } });
  }
  return rects;
}

function overlap(a0, aLen, b0, bLen) {
  return Math.max(0, Math.min(a0 + aLen, b0 + bLen) - Math.max(a0, b0));
}

/**
 * True when the window (physical rectangle) lies on a monitor: at least a third of
 * its width and a third of its height overlap one monitor. The pet sits in the
 * window's middle, so this keeps it reachable, and it allows a pet dragged against a
 * screen edge, where much of the empty window hangs off the screen.
 */
export function liesOnAMonitor(rect, monitors) {
  return monitors.some((m) => overlap(rect.x, rect.width, m.x, m.width) * 3 >= rect.width
    && overlap(rect.y, rect.height, m.y, m.height) * 3 >= rect.height);
}

function distanceToRect(px, py, r) {
  const dx = Math.max(r.x - px, 0, px - (r.x + r.width));
  const dy = Math.max(r.y - py, 0, py - (r.y + r.height));
  return Math.hypot(dx, dy);
}

function clampInto(start, length, areaStart, areaLength) {
  if (length >= areaLength) return areaStart;
  return Math.min(Math.max(start, areaStart), areaStart + areaLength - length);
}

/**
 * Where a window that lies on no monitor goes: fully inside the work area of the
 * monitor nearest to its centre, moved as little as possible. Null when it already
 * lies on a monitor or there is no monitor.
 */
export function rescuePosition(rect, monitors) {
  if (monitors.length === 0 || liesOnAMonitor(rect, monitors)) return null;
  const cx = rect.x + rect.width / 2;
  const cy = rect.y + rect.height / 2;
  let nearest = monitors[0];
  for (const m of monitors) if (distanceToRect(cx, cy, m) < distanceToRect(cx, cy, nearest)) nearest = m;
  const area = nearest.work;
  return { x: clampInto(rect.x, rect.width, area.x, area.width), y: clampInto(rect.y, rect.height, area.y, area.height) };
}

/** A layout's identity: the monitors' rectangles in order. */
export function layoutKey(monitors) {
  return monitors.map((m) => `${m.x},${m.y},${m.width}x${m.height}`).join(';');
}

export class WindowPosition {
  /**
   * @param {{ops: object, facts: import('./window_facts.js').WindowFacts, storage?: Storage,
   *   pressing?: () => boolean, win?: Window}} o
   */
  constructor({ ops, facts, storage = localStorage, pressing = () => false, win = window }) {
    this.ops = ops;
    this.facts = facts;
    this.storage = storage;
    this.pressing = pressing;
    this.win = win;
    this.layout = null;
    this.timer = null;
    this.checking = false;
    this.rescues = 0;
  }

  /** The window's rectangle now, in physical pixels. */
  rect() {
    const { facts } = this;
    return { x: facts.x, y: facts.y, width: Math.round(facts.width * facts.scale), height: Math.round(facts.height * facts.scale) };
  }

  async readMonitors() {
    return monitorRects(await this.ops.monitors());
  }

  /** Puts the window where it was left, when that still lies on a connected monitor; then watches the layout. */
  async start() {
    if (!this.ops.available) return;
    try {
      const { position, error } = parseStoredPosition(this.storage.getItem(POSITION_KEY));
      if (error) console.error('[Lumo] 读取窗口位置失败，用默认位置：', error);
      const monitors = await this.readMonitors();
      this.layout = layoutKey(monitors);
      if (position && liesOnAMonitor({ ...this.rect(), ...position }, monitors)) await this.moveTo(position);
    } catch (error) {
      console.error('[Lumo] 恢复窗口位置失败：', error);
    }
    this.timer = this.win.setInterval(() => this.checkLayout(), LAYOUT_POLL_MS);
  }

  async moveTo({ x, y }) {
    await this.ops.setPosition(x, y);
    this.facts.x = x;
    this.facts.y = y;
  }

  /** Remembers where a drag left the window. */
  remember(position) {
    try {
      const text = positionText(position);
      this.storage.setItem(POSITION_KEY, text);
      if (this.storage.getItem(POSITION_KEY) !== text) throw new Error(`${POSITION_KEY} did not read back as written`);
    } catch (error) {
      console.error('[Lumo] 保存窗口位置失败：', error);
    }
  }

  /** Moves the window back onto a monitor when a layout change left it off every one. */
  async checkLayout() {
    if (this.checking || this.pressing()) return;
    this.checking = true;
    try {
      const monitors = await this.readMonitors();
      const key = layoutKey(monitors);
      if (key === this.layout) return;
      this.layout = key;
      await this.facts.refresh();
      const target = rescuePosition(this.rect(), monitors);
      if (target) {
        await this.moveTo(target);
        this.rescues += 1;
        console.info(`[Lumo] 显示器布局变了，窗口移回 (${target.x}, ${target.y})`);
      }
    } catch (error) {
      console.error('[Lumo] 检查显示器布局失败：', error);
    } finally {
      this.checking = false;
    }
  }

  dispose() {
    if (this.timer !== null) this.win.clearInterval(this.timer);
    this.timer = null;
  }
}
