import './search.css';

/** Starts the launcher and settings page. */
export async function startSearchPage() {
  document.body.dataset.lumoStarted = 'search';
  console.info('[search] page started');
}
