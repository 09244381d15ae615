// The chart of points per day over the last 30 days, with the daily cap as a dashed
// line. Points are counted on the day they were credited to (the settlement's quota
// days), the days the cap applies to, from one `affinity_page_data` answer; it is read
// again only when the ledger's revision or the date has moved.
import { COMMANDS } from '../../../shared/commands.js';
import { lastDays, shortDate } from '../charts/chart_days.js';
import { ChartFrame } from '../charts/chart_frame.js';
import { countSteps, niceScale } from '../charts/scale.js';
import { filterDate } from './affinity_format.js';

export const CHART_DAYS = 30;

/** One column per day of `days`: the points credited to it by the entries' allocations. */
export function pointsByDay(days, entries, cap) {
  const points = new Map(days.map((d) => [d, 0]));
  for (const entry of entries) {
    for (const a of entry.settlement?.dayAllocations ?? []) {
      if (points.has(a.rewardDay)) points.set(a.rewardDay, points.get(a.rewardDay) + (Number(a.awardedPoints) || 0));
    }
  }
  return days.map((date) => {
    const value = points.get(date);
    return {
      date, total: value, segments: [{ series: 'points', value }],
      title: `${shortDate(date)} · 获得 ${value} 点${cap > 0 ? `（每日上限 ${cap} 点）` : ''}`,
    };
  });
}

export class PointsChart {
  /** @param {{root: HTMLElement, invoke: Function}} deps */
  constructor({ root, invoke }) {
    this.invoke = invoke;
    this.frame = new ChartFrame(root, `最近${CHART_DAYS}天获得`, `最近${CHART_DAYS}天没有获得亲密度`);
    this.key = null;
    this.generation = 0;
  }

  /** Shown while any point was ever earned (the overview's total), hidden before the first. */
  present(on) {
    this.frame.present(on);
  }

  /** An overview answer arrived: reload when its revision or the date differs from the drawn one. */
  update(revision, now) {
    const key = `${revision}|${filterDate(new Date(now))}`;
    if (key === this.key) return null;
    this.key = key;
    return this.#load(now);
  }

  async #load(now) {
    const g = ++this.generation;
    let answer;
    try {
      answer = await this.invoke(COMMANDS.affinityPageData);
    } catch {
      // Tried again with the next overview; what is drawn stays.
      if (g === this.generation) this.key = null;
      return;
    }
    if (g !== this.generation) return;
    const cap = answer.overview?.rule?.dailyCap ?? 0;
    const columns = pointsByDay(lastDays(now, CHART_DAYS), answer.entries ?? [], cap);
    const max = Math.max(0, ...columns.map((c) => c.total));
    if (max === 0) {
      this.frame.show(null, []);
      return;
    }
    this.frame.show({
      label: `最近${CHART_DAYS}天每日获得的亲密度`,
      columns,
      scale: niceScale(Math.max(max, cap), countSteps(Math.max(max, cap))),
      tickLabel: (v) => `${v}点`,
      cap: cap > 0 ? { value: cap, title: `每日上限 ${cap} 点` } : null,
    }, [{ cls: 'points', text: '获得点数' }, ...(cap > 0 ? [{ cls: 'cap', text: `每日上限 ${cap} 点` }] : [])]);
  }

  dispose() {
    this.generation += 1;
    this.frame.dispose();
  }
}
