// The session view: the page's copy of the core's companion session (id, activity,
// paused), or null while none runs. The pet's behaviour and camera view follow it.
// The companion client keeps it current; until that exists only diagnostics set it.

export class SessionView {
  constructor() {
    this.current = null;
  }

  set(session) {
    this.current = session ?? null;
  }

  dispose() {
    this.current = null;
  }
}
