import './search.css';
import { listen } from '../shared/glue.js';

/** Starts the launcher and settings page. */
export async function startSearchPage() {
  const input = document.getElementById('search-input');
  // Each time the shortcut shows the window, typing goes straight into the input.
  await listen('search-focus-input', () => input.focus());
  // A character typed while nothing editable has the focus (the page itself, a
  // button) still goes to the input: focusing it during keydown makes the browser
  // insert the character there.
  const panel = document.getElementById('search-panel');
  document.addEventListener('keydown', (e) => {
    if (panel.hidden || isEditable(document.activeElement)) return;
    if (e.key.length !== 1 || e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
    input.focus();
  }, true);
  input.focus();
  document.body.dataset.lumoStarted = 'search';
  console.info('[search] page started');
}

function isEditable(el) {
  return !!el && (el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName));
}
