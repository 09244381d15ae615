// The ledger's words: the activities a session keeps company in and the ways a
// session ends. Pages take them from here; the core's tests hold its own lists
// against this file, in the same order.

/** Activity ids, as the ledger commands take and answer them. */
export const ACTIVITY = Object.freeze({
  work: 'work',
  game: 'game',
  movie: 'movie',
  sleep: 'sleep',
});

/** End reasons of a finished session. */
export const END_REASON = Object.freeze({
  stopped: 'stopped',
  replaced: 'replaced',
  completed: 'completed',
  interrupted: 'interrupted',
});
