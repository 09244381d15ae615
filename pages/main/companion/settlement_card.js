// The award card after a session that earned affinity: duration, the points won, and
// the total running up through each level it passed, ending with a level-up.
import './settlement_card.css';
import {
  STAGE_GAP_MS, barPercent, cardStages, durationText, levelsUp, stageMs, stageTimeline, stageTotal,
} from './settlement_stages.js';

export const SHOW_MS = 3200;
const FADE_MS = 220;

export class SettlementCard {
  constructor({ doc = document, win = window } = {}) {
    this.win = win;
    this.el = doc.getElementById('affinity-settlement');
    const $ = (id) => doc.getElementById(id);
    this.duration = $('affinity-settlement-duration');
    this.delta = $('affinity-settlement-delta');
    this.level = $('affinity-settlement-level');
    this.total = $('affinity-settlement-total');
    this.fill = this.el?.querySelector('.affinity-settlement-progress i') ?? null;
    this.showNumber = 0;
    this.frame = 0;
    this.timers = [];
  }

  get visible() {
    return Boolean(this.el && !this.el.hidden);
  }

  reducedMotion() {
    return Boolean(this.win.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  }

  stopRunning() {
    this.win.cancelAnimationFrame(this.frame);
    for (const t of this.timers) this.win.clearTimeout(t);
    this.timers = [];
  }

  draw(stage, total) {
    if (this.total) this.total.textContent = String(Math.round(total));
    if (this.level) this.level.textContent = `${stage.level}级`;
    if (this.fill) this.fill.style.width = `${barPercent(stage, total)}%`;
  }

  show(settlement) {
    if (!this.el || !(settlement.actualDelta > 0)) return;
    const number = ++this.showNumber;
    this.stopRunning();
    const seconds = settlement.effectiveSeconds;
    if (this.duration) this.duration.textContent = durationText(seconds);
    if (this.delta) this.delta.textContent = `+${settlement.actualDelta}`;
    this.el.classList.remove('is-on', 'is-awarding', 'is-level-up');
    const stages = cardStages(settlement);
    this.draw(stages[0], stages[0].fromTotal);
    this.el.hidden = false;
    void this.el.offsetWidth;
    this.el.classList.add('is-on');
    if (this.reducedMotion()) {
      this.finish(settlement, number);
      return;
    }
    this.el.classList.add('is-awarding');
    const plan = stageTimeline(stages.length);
    const ms = stageMs(stages.length);
    const done = plan[plan.length - 1].end + STAGE_GAP_MS;
    let first = null;
    const step = (time) => {
      if (number !== this.showNumber) return;
      first ??= time;
      const t = time - first;
      if (t >= done) {
        this.finish(settlement, number);
        return;
      }
      let i = 0;
      while (i + 1 < plan.length && t >= plan[i + 1].start) i += 1;
      this.draw(stages[i], stageTotal(stages[i], t - plan[i].start, ms));
      this.frame = this.win.requestAnimationFrame(step);
    };
    this.frame = this.win.requestAnimationFrame(step);
  }

  finish(settlement, number) {
    if (number !== this.showNumber) return;
    const final = { level: settlement.currentLevel, lower: settlement.levelLower, upper: settlement.levelUpper };
    this.draw(final, settlement.afterTotal);
    if (levelsUp(settlement)) {
      if (this.level) this.level.textContent = `${settlement.currentLevel}级 · 升级啦`;
      this.el.classList.add('is-level-up');
    }
    const reduced = this.reducedMotion();
    this.timers.push(this.win.setTimeout(() => {
      if (number !== this.showNumber) return;
      this.el.classList.remove('is-on');
      this.timers.push(this.win.setTimeout(() => {
        if (number === this.showNumber) this.el.hidden = true;
      }, reduced ? 0 : FADE_MS));
    }, SHOW_MS));
  }

  /** Frame step: above the pet's head. */
  place(rect) {
    if (!this.visible) return;
    if (!rect) {
      this.el.style.left = '';
      this.el.style.top = '';
      return;
    }
    this.el.style.left = `${rect.centreX}px`;
    this.el.style.top = `${Math.max(8, rect.top - this.el.offsetHeight - 28)}px`;
  }

  dispose() {
    this.showNumber += 1;
    this.stopRunning();
  }
}
