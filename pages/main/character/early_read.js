// The stored character's model and expression file, asked for by the page's first script:
// they arrive while the page's modules are evaluated and its rooms built, instead of after.
import { assetUrl, getProfile } from '../../shared/characters.js';
import { readSelection } from './selection.js';

const early = new Map();

/** Asks for the stored character's model and expression file now. */
export function readStoredCharacterEarly({ storage = localStorage, fetchImpl = globalThis.fetch.bind(globalThis) } = {}) {
  let profile;
  try {
    profile = getProfile(readSelection(storage).id);
  } catch {
    return; // the start-up's own read meets the same fault and reports it
  }
  for (const url of [assetUrl(profile.expressionsUrl), assetUrl(profile.modelUrl)]) {
    const read = fetchImpl(url);
    read.catch(() => {}); // a failure is the taker's to see; none is reported for a read nobody takes
    early.set(url, read);
  }
}

/** `fetchImpl`, except that a plain request for a URL read early takes that read, once. */
export function withEarlyReads(fetchImpl) {
  return (url, ...rest) => {
    const read = rest.length === 0 ? early.get(url) : undefined;
    if (!read) return fetchImpl(url, ...rest);
    early.delete(url);
    return read;
  };
}

/** Start-up is over: the reads nobody took (a fallback, a test's replaced file) are let go. */
export function dropEarlyReads() {
  early.clear();
}
