// The page's side of companion sessions. The core keeps the session's time; this
// client starts, pauses, resumes, checkpoints and finalises it through commands,
// completes it when the countdown reaches zero, and tells its views (timer, dialogs,
// award card, toast) what to show. Commands never overlap: `busy` admits one at a
// time, and a second finalise shares the one in flight.
import { COMMANDS } from '../../shared/commands.js';
import { activityId } from './activities.js';
import { remainingSeconds, sessionView, validSeconds } from './session_math.js';
import { END_REASON } from '../../shared/activities.js';

export const CHECKPOINT_MS = 20000;
export const RETRY_AFTER_MS = 5000;

export const TEXTS = Object.freeze({
  restoreFailed: '陪伴存档读取失败，已禁止新建以保护原记录',
  startFailed: '陪伴保存失败，请重试',
  pauseFailed: '陪伴状态保存失败，请重试',
  resumeRecoveredFailed: '恢复陪伴失败，请重试',
  checkpointFailed: '陪伴进度保存失败，将继续重试',
  finalizeFailed: '陪伴结算保存失败，请重试',
  dailyCap: '陪伴已记录，今日亲密度已达上限',
  recorded: '本次陪伴已记录',
  saveBeforeExitFailed: '退出前保存失败：',
});

const NO_VIEWS = {
  showTimer() {}, hideTimer() {}, setPaused() {}, renderTimer() {},
  showRecovery() {}, hideRecovery() {}, closeSwitchFor() {}, showSettlement() {},
};

export class CompanionClient {
  /**
   * @param {{
   *   invoke: (command: string, args?: object) => Promise<any>,
   *   session: {current: object|null, set: (view: object|null) => void},
   *   toast: (text: string, ms?: number) => void,
   *   views?: object, now?: () => number, onEnded?: (detail: object) => void,
   *   setInterval?: typeof setInterval, clearInterval?: typeof clearInterval,
   * }} o
   */
  constructor({ invoke, session, toast, views = {}, now = Date.now, onEnded = () => {},
    setInterval: every = globalThis.setInterval.bind(globalThis),
    clearInterval: stopEvery = globalThis.clearInterval.bind(globalThis) }) {
    this.invoke = invoke;
    this.session = session;
    this.toast = toast;
    this.views = { ...NO_VIEWS, ...views };
    this.now = now;
    this.onEnded = onEnded;
    this.busy = false;
    this.restoring = true;
    this.retryAfter = 0;
    this.inFlight = null;
    this.stopEvery = stopEvery;
    this.checkpointTimer = every(() => this.checkpoint(), CHECKPOINT_MS);
  }

  get current() {
    return this.session.current;
  }

  /** Joins the views once they exist (they call back into this client). */
  attach(views) {
    Object.assign(this.views, views);
  }

  adopt(view) {
    this.session.set(view);
  }

  /** Asks the core for the session it kept; run once at page start. */
  async restore() {
    let archive;
    try {
      archive = await this.invoke(COMMANDS.companionRestore);
    } catch (error) {
      console.error('[companionship] restore failed', error);
      this.toast(TEXTS.restoreFailed, 5000);
      return false;
    }
    if (archive?.current) {
      const view = sessionView(archive.current);
      this.adopt(view);
      this.views.showTimer(view.paused);
      this.refresh();
      this.views.showRecovery(view);
    }
    this.restoring = false;
    return true;
  }

  /** Starts a session; false (nothing shown) when refused. */
  async start(label, seconds) {
    const id = activityId(label);
    if (this.current || this.busy || this.restoring || !id || !validSeconds(seconds)) return false;
    this.busy = true;
    try {
      const session = await this.invoke(COMMANDS.companionStart, { activityId: id, targetSeconds: seconds });
      this.retryAfter = 0;
      this.adopt(sessionView(session));
      this.views.showTimer(false);
      this.refresh();
      return true;
    } catch (error) {
      console.error('[companionship] start failed', error);
      this.toast(TEXTS.startFailed);
      return false;
    } finally {
      this.busy = false;
    }
  }

  /**
   * Pause, resume: one command on the current session whose answer becomes the view;
   * `apply` then updates what shows it.
   */
  async sessionCommand(command, failText, apply) {
    const view = this.current;
    if (!view || this.busy) return false;
    this.busy = true;
    try {
      const session = await this.invoke(command(view), { sessionId: view.id });
      if (this.current?.id !== session.sessionId) return false;
      this.adopt(sessionView(session));
      apply(session);
      this.refresh();
      return true;
    } catch (error) {
      console.error(`[companionship] ${command(view)} failed`, error);
      this.toast(failText);
      return false;
    } finally {
      this.busy = false;
    }
  }

  /** The pause button: pauses a running session, resumes a paused one. */
  togglePause() {
    return this.sessionCommand((view) => (view.paused ? COMMANDS.companionResume : COMMANDS.companionPause),
      TEXTS.pauseFailed, (session) => this.views.setPaused(session.paused));
  }

  /** The recovery dialog's "continue": resumes the restored session. */
  continueRecovered() {
    return this.sessionCommand(() => COMMANDS.companionResume, TEXTS.resumeRecoveredFailed, () => {
      this.views.hideRecovery();
      this.views.setPaused(false);
    });
  }

  /** The recovery dialog's "end and save". */
  endRecovered() {
    const view = this.current;
    if (!view) return Promise.resolve(false);
    return this.finalize(view.recoveryKind === 'interrupted' ? END_REASON.interrupted : END_REASON.stopped, view.id);
  }

  /** The timer's stop button. */
  stop() {
    return this.finalize(END_REASON.stopped);
  }

  /**
   * Ends the current session (only `expectedId` when given). A request while one is in
   * flight shares its outcome; one while another command runs is refused.
   */
  finalize(reason, expectedId = null) {
    const view = this.current;
    if (!view || (expectedId !== null && expectedId !== view.id)) return Promise.resolve(false);
    if (this.inFlight) return this.inFlight;
    if (this.busy) return Promise.resolve(false);
    this.busy = true;
    this.inFlight = this.runFinalize(view, reason).finally(() => {
      this.busy = false;
      this.inFlight = null;
    });
    return this.inFlight;
  }

  async runFinalize(view, reason) {
    let result;
    try {
      result = await this.invoke(COMMANDS.companionFinalize, { sessionId: view.id, reason });
    } catch (error) {
      console.error('[companionship] end failed', error);
      if (reason === END_REASON.completed) this.retryAfter = this.now() + RETRY_AFTER_MS;
      this.toast(TEXTS.finalizeFailed);
      return false;
    }
    const { record, settlement, replayed } = result;
    if (this.current?.id === view.id) {
      this.adopt(null);
      this.retryAfter = 0;
      this.views.hideTimer();
      this.views.hideRecovery();
      this.views.closeSwitchFor(view.id);
      this.onEnded({
        id: record.sessionId,
        activity: view.activity,
        targetSeconds: record.targetSeconds,
        effectiveSeconds: record.effectiveSeconds,
        startedAt: record.startedAt,
        endedAt: record.endedAt,
        reason: record.endReason,
      });
    }
    if (!replayed && settlement) {
      if (settlement.actualDelta > 0) this.views.showSettlement(settlement);
      else this.toast(settlement.resultReason === 'daily_cap' ? TEXTS.dailyCap : TEXTS.recorded);
    }
    return true;
  }

  /** Every 20 s while a session runs: bounds what a crash can lose. */
  async checkpoint() {
    const view = this.current;
    if (!view || view.paused || this.busy || this.restoring) return;
    try {
      await this.invoke(COMMANDS.companionCheckpoint, { sessionId: view.id });
    } catch (error) {
      console.error('[companionship] checkpoint failed', error);
      this.toast(TEXTS.checkpointFailed);
    }
  }

  /** Every frame: redraws the countdown and completes the session at zero. */
  refresh(now = this.now()) {
    const view = this.current;
    if (!view) return;
    const remaining = remainingSeconds(view, now);
    this.views.renderTimer(view, now, remaining);
    if (remaining === 0 && !view.paused && now >= this.retryAfter) this.finalize(END_REASON.completed, view.id);
  }

  /** The core's save before exit failed: the program stays open. */
  saveBeforeExitFailed(text) {
    this.toast(`${TEXTS.saveBeforeExitFailed}${text}`, 5000);
  }

  dispose() {
    this.stopEvery(this.checkpointTimer);
    this.views = { ...NO_VIEWS };
  }
}
