#include "core/app/page_scripts.h"

namespace lumo {

std::string host_bridge_script(bool automation) {
  // Replies arrive as JSON text and are parsed here; errors reject with their text.
  std::string script = R"JS((() => {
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
})();)JS";
  const std::string marker = "__AUTOMATION__";
  script.replace(script.find(marker), marker.size(), automation ? "true" : "false");
  return script;
}

std::string link_opener_script() {
  // Runs after the page's own handlers (bubble phase on window), so a page that
  // cancelled the click keeps it.
  return R"JS((() => {
  'use strict';
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const a = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!a) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href, location.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    const host = window.__LUMO_HOST__;
    if (host) host.op('opener.open_url', { url: url.href }).catch((err) => console.error('[Lumo] open link failed', err));
  });
})();)JS";
}

}  // namespace lumo
