// The pages' way to the core: commands, events, host operations, and the boot gate
// every page starts through. In an ordinary browser (no host object) every host-only
// step is skipped and the page starts at once.
import { escapeHtml } from './escape.js';

/** The host object injected by the desktop host at document start, or null. */
export const host = globalThis.__LUMO_HOST__ ?? null;

/** True when the page runs inside the desktop host. */
export function isHost() {
  return host !== null;
}

const NO_HOST = 'Lumo 桌面宿主不可用';

/**
 * Calls a core command. Resolves with its JSON result, rejects with its error text.
 * @param {string} command
 * @param {object} [args]
 */
export function invoke(command, args = {}) {
  if (!host) return Promise.reject(NO_HOST);
  return host.invoke(command, args);
}

/**
 * Subscribes to an event from either page or the core. The handler receives
 * {event, id, payload}. Resolves with an unsubscribe function.
 * @param {string} event
 * @param {(e: {event: string, id: number, payload: any}) => void} handler
 * @param {{target?: string}} [options] deliver only events sent to this window label
 */
export async function listen(event, handler, options = {}) {
  if (!host) return () => {};
  const id = host.listen(event, handler, options.target);
  return () => host.unlisten(id);
}

/** Like listen, but unsubscribes before the handler's first call. */
export async function once(event, handler) {
  let done = false;
  let unlisten = () => {};
  unlisten = await listen(event, (e) => {
    if (done) return;
    done = true;
    unlisten();
    handler(e);
  });
  return () => {
    done = true;
    unlisten();
  };
}

/** Broadcasts an event to every page, this one included. */
export function emit(event, payload = null) {
  if (!host) return Promise.resolve();
  return host.emit(event, payload);
}

/** Sends an event to the page of one window. */
export function emitTo(label, event, payload = null) {
  if (!host) return Promise.resolve();
  return host.emit(event, payload, label);
}

/**
 * Performs a host operation ("window.set_position", "autostart.enable", ...).
 * Only the granted operations run; any other is refused by the host.
 */
export function hostOp(op, args = {}) {
  if (!host) return Promise.reject(NO_HOST);
  return host.op(op, args);
}

// Start-up steps the boot gate runs before the page's own code, in order. Each is an
// async function; host-only steps check isHost() themselves.
const startupSteps = [];

/** Adds a start-up step (used by the shared start-up modules at load). */
export function addStartupStep(step) {
  startupSteps.push(step);
}

export const BOOT_FAILURE_TEXT = '数据读取或恢复未完成，已停止启动以保护存档。';
export const BOOT_RETRY_TEXT = '重试恢复';

/** Shows the failure overlay with the error; the page stays stopped until reloaded. */
export function showBootFailure(error, doc = document) {
  const box = doc.createElement('div');
  box.id = 'lumo-boot-failure';
  box.setAttribute('role', 'alert');
  box.style.cssText = [
    'position:fixed', 'top:12px', 'right:12px', 'bottom:12px', 'left:12px', 'z-index:99999',
    'background:#242332', 'color:#ffffff', 'padding:20px', 'border-radius:12px', 'overflow:auto',
    'box-sizing:border-box', 'font:14px/1.6 "Microsoft YaHei","Segoe UI","Noto Sans CJK SC",sans-serif',
  ].join(';');
  box.innerHTML = `<p style="margin:0 0 16px;white-space:pre-wrap">${escapeHtml(BOOT_FAILURE_TEXT)}${escapeHtml(errorText(error))}</p>` +
    `<button type="button">${escapeHtml(BOOT_RETRY_TEXT)}</button>`;
  box.querySelector('button').addEventListener('click', () => doc.defaultView.location.reload());
  (doc.body ?? doc.documentElement).appendChild(box);
  return box;
}

function errorText(error) {
  return typeof error === 'string' ? error : String(error);
}

/**
 * The page's entry point: runs the start-up steps, then `start`. If anything throws,
 * the failure overlay is shown and the page's own code never starts.
 * @param {() => unknown | Promise<unknown>} start
 */
export async function bootGate(start) {
  // When the page's first script ran (wall clock): the cold-start benchmark reads it.
  globalThis.__lumoBootAt ??= performance.timeOrigin + performance.now();
  try {
    for (const step of startupSteps) await step();
    await start();
    return true;
  } catch (error) {
    console.error('[Lumo] start-up stopped:', error);
    showBootFailure(error);
    return false;
  }
}

// Test scenarios reach the pages' own invoke/emit through the automation channel.
if (host?.automation) {
  globalThis.lumo = Object.freeze({ invoke, emit, emitTo, listen, once, hostOp, bootGate });
}
