// The pet window's host operations, as the interaction rooms use them. Outside the
// desktop app the substitutes report position (0, 0) and scale 1 and do nothing.
import { hostOp, isHost } from '../../shared/glue.js';

/** Host operations on the pet window, the global cursor and start-at-login. */
export function hostWindowOps(op = hostOp) {
  return {
    available: true,
    outerPosition: () => op('window.outer_position'),
    scaleFactor: () => op('window.scale_factor'),
    cursorPosition: () => op('window.cursor_position'),
    monitors: () => op('window.available_monitors'),
    setIgnoreCursorEvents: (enabled) => op('window.set_ignore_cursor_events', { enabled }),
    setAlwaysOnTop: (enabled) => op('window.set_always_on_top', { enabled }),
    setPosition: (x, y) => op('window.set_position', { x, y }),
    focus: () => op('window.set_focus'),
    autostartEnabled: () => op('autostart.is_enabled'),
    setAutostart: (enabled) => op(enabled ? 'autostart.enable' : 'autostart.disable'),
  };
}

/** What the page uses in an ordinary browser: fixed answers, no effects. */
export function substituteWindowOps() {
  const none = () => Promise.resolve(null);
  return {
    available: false,
    outerPosition: () => Promise.resolve({ x: 0, y: 0 }),
    scaleFactor: () => Promise.resolve(1),
    cursorPosition: () => Promise.resolve({ x: 0, y: 0 }),
    monitors: () => Promise.resolve([]),
    setIgnoreCursorEvents: none,
    setAlwaysOnTop: none,
    setPosition: none,
    focus: none,
    autostartEnabled: () => Promise.resolve(false),
    setAutostart: none,
  };
}

export function windowOps() {
  return isHost() ? hostWindowOps() : substituteWindowOps();
}
