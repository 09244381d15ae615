import './search.css';
import { COMMANDS, EVENTS } from '../shared/commands.js';
import { accessoryEditingSettled } from '../shared/editing_flag.js';
import { emit, host, hostOp, invoke, isHost, listen } from '../shared/glue.js';
import { Favourites } from './favourites.js';
import { LaunchRecords } from './launch_records.js';
import { SearchPanel } from './panel/search_panel.js';
import { warmConverter } from './pinyin/converter.js';
import { NameRecords } from './pinyin/name_record.js';
import { SettingsView } from './settings/settings_view.js';

/** Starts the launcher and settings page. */
export async function startSearchPage() {
  const settings = new SettingsView({
    document, invoke, emit, listen, inHost: isHost(), storage: localStorage, editingEnabled: accessoryEditingSettled,
  });
  const panel = new SearchPanel({
    document,
    invoke,
    hideWindow: () => hostOp('window.hide'),
    records: new NameRecords(),
    launches: new LaunchRecords(localStorage),
    favourites: new Favourites(localStorage),
    settings,
  });
  // Each time the shortcut shows the window, typing goes straight into the input and
  // the application list is fetched again.
  const unlisten = await listen(EVENTS.searchFocusInput, () => panel.shown());
  await settings.start(panel);
  panel.input.focus();
  panel.appear();

  // The pinyin tables are built while nobody types; the first keystroke builds them
  // itself if it comes first.
  (globalThis.requestIdleCallback ?? ((f) => setTimeout(f, 50)))(() => warmConverter());

  if (isHost()) {
    let forSettings = false;
    try {
      forSettings = (await invoke(COMMANDS.searchStartupSettings)) === true;
    } catch (error) {
      console.warn('[search] startup mode failed', error);
    }
    if (forSettings) await settings.openPrepared();
    else await settings.resumeAfterRestore();
  }
  panel.render();
  if (isHost()) panel.refreshIndex();
  document.body.dataset.lumoStarted = 'search';
  console.info('[search] page started');

  // Scenarios and benchmarks reach the panel through the automation channel.
  if (host?.automation) globalThis.lumoSearchPanel = panel;

  window.addEventListener('pagehide', () => {
    unlisten();
    panel.dispose();
    settings.dispose();
  }, { once: true });
}
