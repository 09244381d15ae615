// Whether the accessory editing tools may open: asked of the core once when this
// script loads; false outside the desktop app, on any error, and until answered.
import { COMMANDS } from './commands.js';
import { invoke, isHost } from './glue.js';

let enabled = false;

/** Settles once the core has answered (or failed); resolves with the flag. */
export const accessoryEditingSettled = (isHost()
  ? invoke(COMMANDS.accessoryEditingEnabled).then((value) => { enabled = value === true; }, () => { enabled = false; })
  : Promise.resolve()).then(() => enabled);

/** The flag as known now (false until the call has settled). */
export function accessoryEditingEnabled() {
  return enabled;
}
