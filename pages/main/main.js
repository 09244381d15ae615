import './main.css';

/** Starts the pet stage page. */
export async function startMainPage() {
  document.body.dataset.lumoStarted = 'main';
  console.info('[Lumo] main page started');
}
