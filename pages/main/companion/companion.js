// The companion room: the client and everything it shows (session timer, switch and
// recovery dialogs, award card), joined in one place for the page's start-up.
import { EVENTS } from '../../shared/commands.js';
import { hitsPet } from '../interaction/pet_hit.js';
import { showToast } from '../menus/toast.js';
import { CompanionClient } from './companion_client.js';
import { RecoveryDialog } from './recovery_dialog.js';
import { SessionTimer } from './session_timer.js';
import { SettlementCard } from './settlement_card.js';
import { SwitchDialog } from './switch_dialog.js';

export class Companion {
  /**
   * @param {{doc?: Document, win?: Window, lock: object, session: object,
   *   invoke: Function, listen: Function, stage: {group: object, camera: object}}} o
   */
  constructor({ doc = document, win = window, lock, session, invoke, listen, stage }) {
    const client = new CompanionClient({
      invoke,
      session,
      toast: showToast,
      onEnded: (detail) => win.dispatchEvent(new CustomEvent('lumo:companion-ended', { detail })),
    });
    // The card opens while the cursor is on the pet, even before the character is ready.
    const hitPet = (x, y) => hitsPet(stage.group, stage.camera, x, y, win.innerWidth, win.innerHeight);
    const timer = new SessionTimer({ doc, win, hitPet, onPause: () => client.togglePause(), onStop: () => client.stop() });
    const switchDialog = new SwitchDialog({ doc, win, lock, client });
    const recovery = new RecoveryDialog({ doc, win, lock, client });
    const card = new SettlementCard({ doc, win });
    client.attach({
      showTimer: (paused) => timer.show(paused),
      hideTimer: () => timer.hide(),
      setPaused: (paused) => timer.setPaused(paused),
      renderTimer: (view, now, remaining) => timer.render(view, now, remaining),
      showRecovery: (view) => recovery.open(view),
      hideRecovery: () => recovery.hide(),
      closeSwitchFor: (id) => switchDialog.closeFor(id),
      showSettlement: (settlement) => card.show(settlement),
    });
    Object.assign(this, { client, timer, switchDialog, recovery, card });
    this.unlisten = null;
    this.disposed = false;
    Promise.resolve(listen(EVENTS.companionshipSaveError, (e) => client.saveBeforeExitFailed(String(e.payload ?? ''))))
      .then((off) => { if (this.disposed) off(); else this.unlisten = off; })
      .catch((error) => console.error('[companionship] save-error listener failed', error));
  }

  /** Page start: take back the session the core kept. */
  restore() {
    return this.client.restore();
  }

  /** The duration picker confirmed: ask before replacing a running session, else start. */
  durationConfirmed(label, seconds) {
    this.client.refresh();
    if (this.client.current) this.switchDialog.open(label, seconds);
    else this.client.start(label, seconds);
  }

  /** For the cursor probe: is the point over the timer's bar or open card? */
  hitTest(x, y) {
    return this.timer.hitTest(x, y);
  }

  /** Frame step (session timer place): countdown and completion. */
  tick() {
    this.client.refresh();
  }

  /** Frame step (overlays): the timer and the card follow the pet. */
  place(rect) {
    this.timer.place(rect);
    this.card.place(rect);
  }

  dispose() {
    this.disposed = true;
    this.unlisten?.();
    for (const part of [this.card, this.recovery, this.switchDialog, this.timer, this.client]) part.dispose();
  }
}
