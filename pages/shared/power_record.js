// The low-power pace switch, stored under its own key: the pet page owns and writes
// it; the settings page reads it to show the switch and asks the pet page to change it.
export const POWER_KEY = 'lumo.power.v1';

/**
 * The stored switch: {lowPower, unreadable}. Off when nothing is stored; off, with
 * `unreadable` set, when the stored text is not a valid record (never written over).
 */
export function readPower(storage) {
  try {
    const text = storage.getItem(POWER_KEY);
    if (text === null) return { lowPower: false, unreadable: null };
    const stored = JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || stored.schemaVersion !== 1 || typeof stored.lowPower !== 'boolean') {
      throw new TypeError(`${POWER_KEY} is not a version 1 record`);
    }
    return { lowPower: stored.lowPower, unreadable: null };
  } catch (error) {
    return { lowPower: false, unreadable: error };
  }
}

/** Writes the switch and reads it back; throws when it did not stick. */
export function writePower(storage, lowPower) {
  const text = JSON.stringify({ schemaVersion: 1, lowPower });
  storage.setItem(POWER_KEY, text);
  if (storage.getItem(POWER_KEY) !== text) throw new Error(`${POWER_KEY} did not read back as written`);
}
