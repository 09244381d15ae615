// The affinity body: the growth card, today's points, and the awards by day. It reads
// the ledger only through the affinity queries and reloads when the core announces a
// settlement, keeping the expanded days and the scroll position.
import './affinity.css';
import { EVENTS } from '../../../shared/commands.js';
import { customRangeError, filterDate, levelProgress, rangeDates } from './affinity_format.js';
import { listHtml, moreButton, statusText } from './affinity_markup.js';
import { AffinityState, OVERVIEW_ERROR } from './affinity_state.js';
import { PointsChart } from './points_chart.js';
import { RangeMenu } from './range_menu.js';

export { AFFINITY_HTML } from './affinity_markup.js';

export class AffinityBody {
  /**
   * @param {{root: HTMLElement, invoke: Function, listen: Function, now?: () => number}} deps
   */
  constructor({ root, invoke, listen, now = Date.now }) {
    this.root = root;
    this.now = now;
    const $ = (id) => root.querySelector(`#${id}`);
    this.el = {
      disabled: $('affinity-disabled'), growth: $('affinity-growth'), level: $('affinity-level'),
      total: $('affinity-total'), progress: $('affinity-progress-text'), bar: $('affinity-bar-fill'),
      next: $('affinity-next'), today: $('affinity-today'), status: $('affinity-status'),
      custom: $('affinity-custom'), from: $('affinity-from'), to: $('affinity-to'),
      error: $('affinity-error'), list: $('affinity-list'), more: $('affinity-more'),
    };
    this.chart = new PointsChart({ root: $('affinity-chart'), invoke });
    this.scroller = root.closest('.settings-bodies') ?? root;
    this.errorLine = '';
    this.keepScroll = null;
    this.holding = false;
    this.state = new AffinityState({
      invoke,
      onChange: () => this.render(),
      onReload: (preserve) => this.#onReload(preserve),
      onSettled: () => this.#onSettled(),
    });

    this.onClick = (e) => {
      const t = e.target.closest?.('button');
      if (!t || !root.contains(t)) return;
      if (t.closest('#affinity-range')) return;
      if (t.dataset.entryToggle) this.state.toggleEntry(t.dataset.entryToggle);
      else if (t.dataset.dayToggle) this.state.toggleGroup(t.dataset.dayToggle);
      else if (t.dataset.dayMore) this.state.moreEntries(t.dataset.dayMore);
      else if (t.id === 'affinity-more') this.state.moreDays();
      else if (t.id === 'affinity-apply') this.applyFilter();
      else if (t.id === 'affinity-clear') this.clearFilter();
    };
    this.range = new RangeMenu({
      root: $('affinity-range'),
      onChange: (value) => {
        this.el.custom.hidden = value !== 'custom';
        if (value !== 'custom') this.applyFilter();
      },
    });
    root.addEventListener('click', this.onClick);

    this.off = null;
    this.listening = Promise.resolve(listen(EVENTS.affinityUpdated, () => this.refresh())).then((off) => {
      if (this.state.disposed) off?.(); else this.off = off;
    });
  }

  /** Settles when the latest reload has drawn everything it asked for. */
  get reloaded() {
    return this.state.settled;
  }

  /** The range menu is open (Escape closes it before it leaves the view). */
  get menuOpen() {
    return this.range.isOpen;
  }

  closeMenu() {
    this.range.close();
  }

  /** The tab is shown: the first time the filter applies, later a preserving reload. */
  open() {
    if (!this.state.opened) {
      this.state.opened = true;
      return this.applyFilter();
    }
    return this.state.reload(true);
  }

  /** A settlement happened: a preserving reload, once the page has been opened. */
  refresh() {
    return this.state.opened ? this.state.reload(true) : null;
  }

  applyFilter() {
    this.errorLine = '';
    const range = this.range.value;
    if (range === 'custom') {
      const error = customRangeError(this.el.from.value, this.el.to.value);
      if (error) {
        this.errorLine = error;
        this.render();
        return null;
      }
      this.state.from = this.el.from.value;
      this.state.to = this.el.to.value;
    } else {
      Object.assign(this.state, rangeDates(range, this.now()));
    }
    return this.state.reload(false);
  }

  clearFilter() {
    this.range.value = '7';
    this.el.custom.hidden = true;
    this.el.from.value = '';
    this.el.to.value = '';
    return this.applyFilter();
  }

  /** A preserving reload holds the list's height and the scroll position until it is done. */
  #onReload(preserve) {
    this.holding = preserve;
    if (preserve) {
      this.keepScroll ??= this.scroller.scrollTop;
      this.el.list.style.minHeight = `${this.el.list.offsetHeight}px`;
    } else {
      this.keepScroll = null;
      this.el.list.style.minHeight = '';
      this.scroller.scrollTop = 0;
    }
  }

  #onSettled() {
    this.holding = false;
    this.el.list.style.minHeight = '';
    if (this.keepScroll !== null) this.scroller.scrollTop = this.keepScroll;
    this.keepScroll = null;
  }

  render() {
    const { state, el } = this;
    const o = state.overview;
    if (state.overviewFailed) {
      el.growth.hidden = true;
      el.disabled.hidden = true;
      this.errorLine = OVERVIEW_ERROR;
    } else if (o) {
      el.growth.hidden = !o.rule.enabled;
      el.disabled.hidden = o.rule.enabled;
      if (this.errorLine === OVERVIEW_ERROR) this.errorLine = '';
      const p = levelProgress(o);
      el.level.textContent = p.level;
      el.total.textContent = String(o.totalAffinity);
      el.progress.textContent = p.progress;
      el.next.textContent = p.next;
      el.bar.style.width = `${(p.fraction * 100).toFixed(1)}%`;
      el.today.textContent = `今日获得 ${o.todayAwarded} / ${o.rule.dailyCap} 点`;
      // Once per overview answer: a failed chart read is tried again with the next one.
      this.chart.present(o.totalAffinity > 0);
      if (o !== this.charted) this.chart.update(o.revision, this.now());
      this.charted = o;
    }
    el.error.textContent = this.errorLine;
    el.error.hidden = !this.errorLine;
    el.status.textContent = statusText(state);

    // A preserving reload leaves the old list in place until the new days are in.
    if (!(this.holding && state.loading && !state.groups.length)) {
      const scrollTop = this.keepScroll ?? this.scroller.scrollTop;
      el.list.innerHTML = listHtml(state, { range: this.range.value, today: filterDate(new Date(this.now())) });
      this.scroller.scrollTop = scrollTop;
    }

    const more = moreButton(state);
    el.more.hidden = !more.shown;
    el.more.disabled = more.disabled;
    el.more.textContent = more.label;
  }

  dispose() {
    this.state.dispose();
    this.chart.dispose();
    this.off?.();
    this.root.removeEventListener('click', this.onClick);
    this.range.dispose();
  }
}
