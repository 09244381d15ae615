// The chart above the records: the last 30 days of company time, stacked by activity.
// It reads the same `companion_days` answers as the list, one filtered series per
// activity, and reloads only when the ledger's revision or the date has moved.
import { COMMANDS } from '../../../../shared/commands.js';
import { lastDays } from '../../charts/chart_days.js';
import { ChartFrame } from '../../charts/chart_frame.js';
import { DURATION_STEPS, durationTick, niceScale } from '../../charts/scale.js';
import { stackDays } from './chart_data.js';
import { ACTIVITIES, activityName, dayKey } from './formats.js';

export const CHART_DAYS = 30;
const STALE = Symbol('stale');

export class RecordsChart {
  /** @param {{root: HTMLElement, invoke: Function}} deps */
  constructor({ root, invoke }) {
    this.invoke = invoke;
    this.frame = new ChartFrame(root, `最近 ${CHART_DAYS} 天陪伴`, `最近 ${CHART_DAYS} 天没有陪伴记录`);
    this.key = null;
    this.generation = 0;
    this.columns = [];
  }

  /** Shown while anything at all is recorded (the overview's finished count), hidden on an empty ledger. */
  present(on) {
    this.frame.present(on);
  }

  /** The list is drawn for an overview answer: reload when its revision or the date differs from the drawn one. */
  update(revision, now) {
    const key = `${revision}|${dayKey(now)}`;
    if (key === this.key) return null;
    this.key = key;
    return this.#load(now);
  }

  async #load(now) {
    const g = ++this.generation;
    const days = lastDays(now, CHART_DAYS);
    let series;
    try {
      series = await Promise.all(ACTIVITIES.map((activityId) => this.#daysOf(activityId, days[0], days.at(-1), g)));
    } catch {
      // Tried again with the next overview; what is drawn stays.
      if (g === this.generation) this.key = null;
      return;
    }
    if (g !== this.generation) return;
    // The ledger moved under the pages: its event brings a new overview and a new load.
    if (series.includes(STALE)) {
      this.key = null;
      return;
    }
    this.columns = stackDays(days, Object.fromEntries(ACTIVITIES.map((a, i) => [a, series[i]])));
    this.#show();
  }

  async #daysOf(activityId, fromDate, toDate, g) {
    const rows = [];
    let cursor = null;
    do {
      const answer = await this.invoke(COMMANDS.companionDays, { activityId, fromDate, toDate, cursor });
      if (g !== this.generation) return rows;
      if (answer.stale) return STALE;
      rows.push(...answer.days);
      cursor = answer.hasMore ? answer.nextCursor : null;
    } while (cursor);
    return rows;
  }

  #show() {
    const max = Math.max(0, ...this.columns.map((c) => c.total));
    if (max === 0) {
      this.frame.show(null, []);
      return;
    }
    const present = ACTIVITIES.filter((a) => this.columns.some((c) => c.segments.some((s) => s.series === a && s.value > 0)));
    this.frame.show({
      label: `最近 ${CHART_DAYS} 天每日陪伴时长`,
      columns: this.columns,
      scale: niceScale(max, DURATION_STEPS),
      tickLabel: durationTick,
    }, present.map((a) => ({ cls: a, text: activityName(a) })));
  }

  dispose() {
    this.generation += 1;
    this.frame.dispose();
  }
}
