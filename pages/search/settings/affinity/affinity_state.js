// The affinity body's data: the filter, the overview, the day groups with their
// entries, and the paged loading of both from the core. Every load belongs to a
// generation; a reload starts a new one and answers of older ones are dropped. A
// stale answer (the ledger changed under the listing) restarts the listing and keeps
// what the user had open.
import { COMMANDS } from '../../../shared/commands.js';

export const DAY_PAGE = 7;
export const ENTRY_PAGE = 10;
export const LIST_ERROR = '记录读取失败';
export const DAY_ERROR = '当日记录读取失败，请重试';
export const OVERVIEW_ERROR = '成长数据读取失败，请重新应用筛选重试';

/** Thrown out of a load whose generation has been superseded or that met a stale answer. */
const SUPERSEDED = Symbol('superseded');

export class AffinityState {
  /**
   * @param {{invoke: Function, onChange: () => void, onReload?: (preserve: boolean) => void,
   *   onSettled?: () => void}} deps
   *   `onChange` runs after every change worth drawing; `onReload` when a reload starts;
   *   `onSettled` when the last reload has everything it asked for.
   */
  constructor({ invoke, onChange, onReload = () => {}, onSettled = () => {} }) {
    this.invoke = invoke;
    this.onChange = onChange;
    this.onReload = onReload;
    this.onSettled = onSettled;
    this.from = null;
    this.to = null;
    this.groups = [];
    this.cursor = null;
    this.revision = null;
    this.generation = 0;
    this.totalCount = 0;
    this.loading = false;
    this.error = '';
    this.openEntry = null;
    this.opened = false;
    this.overview = null;
    this.overviewFailed = false;
    this.disposed = false;
    this.settled = Promise.resolve();
  }

  /** One `affinity_history` request of the current generation. */
  async #request(day, cursor, generation) {
    const answer = await this.invoke(COMMANDS.affinityHistory, {
      request: { from: this.from, to: this.to, day, cursor, revision: this.revision },
    });
    if (generation !== this.generation || this.disposed) throw SUPERSEDED;
    if (answer.stale) {
      this.reload(true);
      throw SUPERSEDED;
    }
    this.revision = answer.revision;
    return answer;
  }

  /**
   * Starts over: a preserving reload keeps the expanded days (and as many days as were
   * listed); a plain one starts at the top with the first day expanded. Resolves when
   * the overview and the days (with the entries of the expanded days) are in.
   */
  reload(preserve) {
    const generation = ++this.generation;
    let previous = null;
    let minimum = DAY_PAGE;
    if (preserve && this.groups.length) {
      previous = new Map(this.groups.map((g) => [g.date, g]));
      minimum = Math.max(DAY_PAGE, this.groups.length);
    }
    if (!preserve) this.openEntry = null;
    this.groups = [];
    this.cursor = null;
    this.revision = null;
    this.totalCount = 0;
    this.error = '';
    this.overviewFailed = false;
    this.onReload(preserve);
    this.settled = Promise.all([this.#loadOverview(generation), this.loadDays(minimum, previous, generation)]).then(() => {
      if (generation === this.generation && !this.disposed) this.onSettled();
    });
    return this.settled;
  }

  async #loadOverview(generation) {
    try {
      const overview = await this.invoke(COMMANDS.affinityOverview);
      if (generation !== this.generation || this.disposed) return;
      this.overview = overview;
      this.overviewFailed = false;
    } catch {
      if (generation !== this.generation || this.disposed) return;
      this.overview = null;
      this.overviewFailed = true;
    }
    this.onChange();
  }

  /**
   * Lists further days until at least `minimum` are listed or none remain, then loads
   * the entries of every expanded day not loaded yet.
   */
  async loadDays(minimum, previous = null, generation = this.generation) {
    this.loading = true;
    this.error = '';
    this.onChange();
    try {
      do {
        const answer = await this.#request(null, this.cursor, generation);
        this.totalCount = answer.totalCount;
        for (const d of answer.days) {
          if (this.groups.some((g) => g.date === d.date)) continue;
          const expanded = previous ? Boolean(previous.get(d.date)?.expanded) : this.groups.length === 0;
          this.groups.push({
            date: d.date, count: d.count, points: d.points, expanded,
            entries: [], cursor: null, loaded: false, busy: false, error: '',
          });
        }
        this.cursor = answer.nextCursor;
      } while (this.cursor && this.groups.length < minimum);
    } catch (error) {
      if (error === SUPERSEDED) return;
      this.error = LIST_ERROR;
    } finally {
      if (generation === this.generation) {
        this.loading = false;
        this.onChange();
      }
    }
    for (const group of this.groups) {
      if (generation !== this.generation) return;
      if (!group.expanded || group.loaded) continue;
      await this.loadEntries(group, Math.max(ENTRY_PAGE, previous?.get(group.date)?.entries.length ?? 0), generation);
    }
  }

  /** Loads a day's entries until at least `minimum` are listed or none remain. */
  async loadEntries(group, minimum = ENTRY_PAGE, generation = this.generation) {
    group.busy = true;
    group.error = '';
    this.onChange();
    try {
      do {
        const answer = await this.#request(group.date, group.cursor, generation);
        for (const entry of answer.entries) {
          const id = entry.settlement.sessionId;
          if (!group.entries.some((e) => e.settlement.sessionId === id)) group.entries.push(entry);
        }
        group.cursor = answer.nextCursor;
      } while (group.cursor && group.entries.length < minimum);
      group.loaded = true;
    } catch (error) {
      if (error === SUPERSEDED) return;
      group.error = DAY_ERROR;
    } finally {
      group.busy = false;
      if (generation === this.generation) this.onChange();
    }
  }

  /** The more button: seven more days, or as many as remain. */
  moreDays() {
    if (this.loading) return null;
    return this.loadDays(this.groups.length + DAY_PAGE);
  }

  /** A group header: expands or collapses it; the first expansion loads its entries. */
  toggleGroup(date) {
    const group = this.groups.find((g) => g.date === date);
    if (!group) return null;
    group.expanded = !group.expanded;
    this.onChange();
    if (group.expanded && !group.loaded && !group.busy) return this.loadEntries(group);
    return null;
  }

  /** A group's "more" or "retry" button: at least ten more entries. */
  moreEntries(date) {
    const group = this.groups.find((g) => g.date === date);
    if (!group || group.busy) return null;
    return this.loadEntries(group, group.entries.length + ENTRY_PAGE);
  }

  /** An entry's summary: opens its detail, closing any other; again closes it. */
  toggleEntry(sessionId) {
    this.openEntry = this.openEntry === sessionId ? null : sessionId;
    this.onChange();
  }

  dispose() {
    this.disposed = true;
    this.generation++;
  }
}
