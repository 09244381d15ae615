// The host object, injected by the desktop host at document start: the host flag
// (window.__LUMO_HOST__), the message transport behind invoke, emit and host
// operations, and the event listeners the core delivers to. The core embeds this
// file's text at build time and writes true or false in place of the automation
// placeholder below.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumo;
  if (!handler || window.__LUMO_HOST__) return;
  const label = typeof __LUMO_LABEL__ === 'string' ? __LUMO_LABEL__ : '';
  const post = (message) =>
    handler.postMessage(message).then(
      (text) => (typeof text === 'string' ? JSON.parse(text) : text),
      (error) => { throw error instanceof Error ? error.message : String(error); });
  const listeners = new Map();
  let nextId = 1;
  const host = {
    label,
    automation: __AUTOMATION__,
    invoke: (cmd, args) => post({ kind: 'invoke', cmd, args: args ?? {} }),
    emit: (event, payload, target) =>
      post({ kind: 'emit', event, payload: payload === undefined ? null : payload, ...(target ? { target } : {}) }),
    op: (op, args) => post({ kind: 'op', op, args: args ?? {} }),
    listen(event, fn, target) {
      const id = nextId++;
      listeners.set(id, { event, fn, target: target || null });
      return id;
    },
    unlisten(id) { listeners.delete(id); },
    _deliver(event, payload, target) {
      for (const [id, l] of [...listeners]) {
        if (l.event !== event || !listeners.has(id)) continue;
        if (l.target && l.target !== target) continue;
        try { l.fn({ event, id, payload }); } catch (e) { console.error('[Lumo] event listener failed', event, e); }
      }
    },
  };
  Object.defineProperty(window, '__LUMO_HOST__', { value: Object.freeze(host), writable: false, configurable: false });
})();
