import '../shared/restore_recovery.js';
import { bootGate } from '../shared/glue.js';

bootGate(async () => {
  const { startMainPage } = await import('./main.js');
  await startMainPage();
});
