import '../shared/restore_recovery.js';
import { bootGate } from '../shared/glue.js';

bootGate(async () => {
  const { startMainPage } = await import('./main.js');
  performance.mark('lumo:modules-evaluated'); // start-up timeline, read by bench/stage/model_start.py
  await startMainPage();
});
