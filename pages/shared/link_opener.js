// The link opener, injected by the desktop host at document start: a click on an
// outside link that asks for a new window (target _blank, Ctrl or Shift) opens it in
// the desktop's browser instead. The core embeds this file's text at build time.
(() => {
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
})();
