// The session view: the page's copy of the core's companion session, or null while
// none runs. The companion client keeps it current; the pet's behaviour, the camera
// view and activity-only accessories follow it through `onChange`.

export class SessionView {
  constructor() {
    this.current = null;
    this.listeners = new Set();
  }

  set(view) {
    this.current = view ?? null;
    for (const fn of this.listeners) fn(this.current);
  }

  /** Calls `fn(view)` after every change; returns the remover. */
  onChange(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  dispose() {
    this.current = null;
    this.listeners.clear();
  }
}
