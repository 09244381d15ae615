// The link opener script in a page served from lumo://app/, clicked as a user would.
import { readFileSync } from 'node:fs';
import { Window } from 'happy-dom';
import { describe, expect, it, vi } from 'vitest';

const SOURCE = readFileSync(new URL('./link_opener.js', import.meta.url), 'utf8');

function page() {
  const win = new Window({ url: 'lumo://app/index.html' });
  const op = vi.fn(async () => null);
  win.__LUMO_HOST__ = { op };
  // The script's free names, bound to this page's global.
  new Function('window', 'location', 'Element', 'URL', 'console', SOURCE)(win, win.location, win.Element, URL, console);
  return { win, op };
}

function click(win, { href, target = '', inner = false, cancel = false, ...mouse }) {
  const a = win.document.createElement('a');
  a.setAttribute('href', href);
  if (target) a.setAttribute('target', target);
  const span = win.document.createElement('span');
  a.append(span);
  win.document.body.append(a);
  if (cancel) a.addEventListener('click', (e) => e.preventDefault());
  const event = new win.MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...mouse });
  (inner ? span : a).dispatchEvent(event);
  return event;
}

describe('link opener', () => {
  it.each([
    ['a new-window https link', { href: 'https://example.com/a?b=1', target: '_blank' }, 'https://example.com/a?b=1'],
    ['a Ctrl-clicked http link', { href: 'http://example.com/', ctrlKey: true }, 'http://example.com/'],
    ['a Shift-clicked mailto link', { href: 'mailto:someone@example.com', shiftKey: true }, 'mailto:someone@example.com'],
    ['a click on text inside a new-window link', { href: 'tel:+123', target: '_blank', inner: true }, 'tel:+123'],
    ['a plain click on an https link', { href: 'https://example.com/' }, null],
    ['an Alt-click', { href: 'https://example.com/', target: '_blank', altKey: true }, null],
    ['a middle click', { href: 'https://example.com/', target: '_blank', button: 1 }, null],
    ['a click the page cancelled', { href: 'https://example.com/', target: '_blank', cancel: true }, null],
    ['a new-window javascript link', { href: 'javascript:alert(1)', target: '_blank' }, null],
    ['a new-window file link', { href: 'file:///etc/passwd', target: '_blank' }, null],
    ['a new-window link to a page of the app', { href: '/search.html', target: '_blank' }, null],
  ])('%s', (_, link, opened) => {
    const { win, op } = page();
    const event = click(win, link);
    if (opened === null) {
      expect(op).not.toHaveBeenCalled();
    } else {
      expect(op.mock.calls).toEqual([['opener.open_url', { url: opened }]]);
      expect(event.defaultPrevented).toBe(true);
    }
  });
});
