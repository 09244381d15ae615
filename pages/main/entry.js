import '../shared/restore_recovery.js';
import { bootGate } from '../shared/glue.js';
import { readStoredCharacterEarly } from './character/early_read.js';

bootGate(async () => {
  readStoredCharacterEarly();
  const { startMainPage } = await import('./main.js');
  performance.mark('lumo:modules-evaluated'); // start-up timeline, read by bench/stage/model_start.py
  await startMainPage();
});
