// The click reaction: the running character first follows the current companion
// session, then is asked for the jump. It runs when the pet is clicked (and, later,
// when a reminder fires); accepted jumps are counted for diagnostics.

export class ClickReaction {
  /** @param {{characters: {running: object|null}, session: {current: object|null}}} o */
  constructor({ characters, session }) {
    this.characters = characters;
    this.session = session;
    this.jumps = 0;
  }

  /** True when the jump was accepted. */
  run() {
    const runtime = this.characters.running;
    if (!runtime) return false;
    runtime.syncCompanion(this.session.current);
    const accepted = runtime.requestClick();
    if (accepted) this.jumps += 1;
    return accepted;
  }

  dispose() {
    this.characters = { running: null };
  }
}
