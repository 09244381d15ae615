// Where the settings view joins the search panel. The view itself (tabs and bodies)
// is not built yet: the gear and the core's settings requests only log, and the panel
// never sees it shown or switching, so it behaves as a pure launcher.
export class SettingsView {
  /** True while the settings view is shown instead of the search panel. */
  get shown() {
    return false;
  }

  /** True while the view is switching windows; focus loss does not close then. */
  get transitioning() {
    return false;
  }

  /** The gear button. */
  openFromGear() {
    console.info('[settings] the settings view is not available in this version');
  }

  /** Escape while the view is shown: back to the search panel. */
  back() {}

  /** The window is being closed: reset what a close resets (statistics views). */
  beforeWindowClose() {}

  dispose() {}
}
