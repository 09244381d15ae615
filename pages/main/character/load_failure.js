// The overlay shown when no character can be loaded at all.
import { escapeHtml } from '../../shared/escape.js';

export const LOAD_FAILED_TEXT = '角色暂时无法加载，请重试。';
export const RELOAD_TEXT = '重试加载';

/** Shows the overlay inside `container`; its button reloads the page. */
export function showLoadFailure(container, win = window) {
  const box = container.ownerDocument.createElement('div');
  box.id = 'character-load-failure';
  box.setAttribute('role', 'alert');
  box.style.cssText = 'position:fixed;top:20px;right:20px;bottom:20px;left:20px;z-index:9999;background:#242332;' +
    'color:#fff;padding:24px;border-radius:14px;box-sizing:border-box;display:flex;flex-direction:column;' +
    'align-items:center;justify-content:center;gap:16px;font-size:16px';
  box.innerHTML = `<p style="margin:0">${escapeHtml(LOAD_FAILED_TEXT)}</p><button type="button">${escapeHtml(RELOAD_TEXT)}</button>`;
  box.querySelector('button').addEventListener('click', () => win.location.reload());
  container.appendChild(box);
  return box;
}
