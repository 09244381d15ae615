import './search.css';
import { listen } from '../shared/glue.js';

/** Starts the launcher and settings page. */
export async function startSearchPage() {
  const input = document.getElementById('search-input');
  // Each time the shortcut shows the window, typing goes straight into the input.
  await listen('search-focus-input', () => input.focus());
  input.focus();
  document.body.dataset.lumoStarted = 'search';
  console.info('[search] page started');
}
