// Telling a new Escape press from the key held down.
//
// The web view marks a key-down as a repeat when it saw no release since the last
// press of that key. A release that reaches no window of ours (the window was hidden
// between the press and the release, as going back from the settings hides it for a
// moment) leaves the next real press marked as a repeat, and a second Escape would be
// lost. A held key repeats within a fraction of a second of the press before, so a
// "repeat" long after the last press is a new press.

/** Longest gap between key-downs of a held key (the first repeat comes after the system's delay). */
export const HELD_GAP_MS = 1000;

export class EscapePresses {
  constructor() {
    this.last = -Infinity;
  }

  /** For each Escape key-down, in order: true when it is a new press. */
  press(repeat, at) {
    const fresh = !repeat || at - this.last > HELD_GAP_MS;
    this.last = at;
    return fresh;
  }
}
