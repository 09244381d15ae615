import '../shared/restore_recovery.js';
import { bootGate } from '../shared/glue.js';

bootGate(async () => {
  const { startSearchPage } = await import('./search.js');
  await startSearchPage();
});
