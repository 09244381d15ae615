// The character channel: the `lumo-character` event between the main page (the
// selection authority) and the settings page.
import { EVENTS } from './commands.js';
import { emit, isHost, listen } from './glue.js';

export const CHARACTER_EVENT = EVENTS.lumoCharacter;
export const CHANNEL_UNAVAILABLE = '角色通信不可用';

/**
 * Opens the channel. `ready` settles once the event listener is registered (at once
 * outside the desktop app); `on(fn)` returns an unsubscribe function; `send(message)`
 * waits for `ready`; `dispose()` removes the listener and every subscriber.
 */
export function openCharacterChannel(deps = { isHost, listen, emit }) {
  const subscribers = new Set();
  let unlisten = null;
  let disposed = false;
  const ready = deps.isHost()
    ? deps.listen(CHARACTER_EVENT, (e) => {
      const message = e?.payload;
      if (!message || typeof message !== 'object') return;
      for (const fn of [...subscribers]) {
        try { fn(message); } catch (error) { console.error('[Lumo] character channel subscriber failed', error); }
      }
    }).then((off) => {
      if (disposed) off(); else unlisten = off;
    })
    : Promise.resolve();
  return {
    ready,
    on(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    async send(message) {
      if (!deps.isHost()) throw new Error(CHANNEL_UNAVAILABLE);
      await ready;
      await deps.emit(CHARACTER_EVENT, message);
    },
    dispose() {
      disposed = true;
      subscribers.clear();
      if (unlisten) { unlisten(); unlisten = null; }
    },
  };
}
