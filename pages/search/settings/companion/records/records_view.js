// The records panel of the companionship body: what the ledger recorded, read only
// through the query commands, paged with cursors and refreshed on every change. Each
// reload starts a new generation; answers of an older one are dropped.
import './records.css';
import { COMMANDS, EVENTS } from '../../../../shared/commands.js';
import { escapeHtml } from '../../../../shared/escape.js';
import { Dropdown } from './dropdown.js';
import { customRangeError, defaultFilters, queryFilters } from './filters.js';
import { dayKey } from './formats.js';
import { GroupsDrawing } from './groups_draw.js';
import { RECORDS_HTML } from './layout.js';
import { playFold } from './motion.js';
import { currentCardHtml, overviewErrorHtml, overviewTexts } from './overview.js';
import { appendSessions, mergeDays } from './paging.js';
import { Ticker } from './ticker.js';

const DAYS_PER_PAGE = 7;
const OVERVIEW_EVERY = 15;
const errorText = (error) => String(error?.message ?? error);

export class RecordsView {
  /**
   * @param {{
   *   root: HTMLElement, invoke: Function, listen?: Function, visible: () => boolean,
   *   recordsSelected: () => boolean, showProjects: () => void, now?: () => number, timers?: object,
   *   chart?: (root: HTMLElement) => {present(on: boolean): void, update(revision: number, now: number): unknown, dispose(): void},
   * }} deps
   * `chart` builds the chart above the list in the element given; it is shown with every overview
   * answer that counts a finished session, and told of its revision once the list is drawn.
   */
  constructor({ root, invoke, listen, visible, recordsSelected, showProjects, now = Date.now, timers, chart }) {
    this.root = root;
    this.invoke = invoke;
    this.visible = () => visible() && recordsSelected();
    this.recordsSelected = recordsSelected;
    this.showProjects = showProjects;
    this.now = now;
    root.innerHTML = RECORDS_HTML;
    this.$ = (role) => root.querySelector(`[data-role="${role}"]`);
    this.list = this.$('list');
    this.groups = new GroupsDrawing(this.$('groups'));
    this.chart = chart?.(this.$('chart')) ?? null;
    this.ticker = new Ticker((n) => this.#tick(n), timers);
    this.initialised = false;
    this.generation = 0;
    this.foldedDays = new Set();
    this.#clear();

    this.onClick = (e) => {
      const el = e.target.closest?.('[data-action]');
      if (el && root.contains(el) && !el.disabled) this.#act(el.dataset.action, el.dataset);
    };
    this.activity = new Dropdown({
      element: root.querySelector('[data-dropdown="activity"]'),
      onChoose: (value) => {
        this.filters.activity = value;
        this.reload();
      },
    });
    this.range = new Dropdown({
      element: root.querySelector('[data-dropdown="range"]'),
      onChoose: (value) => {
        this.#customShown(value === 'custom');
        if (value !== 'custom') {
          this.filters.range = value;
          this.reload();
        }
      },
    });
    root.addEventListener('click', this.onClick);
    this.off = null;
    this.listening = listen
      ? Promise.resolve(listen(EVENTS.companionshipUpdated, () => { if (this.visible()) this.refresh(); }))
        .then((off) => { if (this.disposed) off(); else this.off = off; })
        .catch((error) => console.warn('[settings] records listen failed', error))
      : Promise.resolve();
    this.render();
  }

  #clear() {
    this.filters = defaultFilters();
    this.overview = null;
    this.overviewError = '';
    this.detailCache = new Map();
    this.#emptyList();
  }

  #emptyList() {
    this.days = [];
    this.cursor = null;
    this.hasMore = false;
    this.totalCount = null;
    this.daysLoading = false;
    this.daysError = '';
    this.#closeDetail();
  }

  #closeDetail() {
    this.openSession = null;
    this.detail = null;
    this.detailError = '';
    this.detailRetrying = false;
    this.busySession = null;
  }

  #newGeneration() {
    this.generation += 1;
    this.animatingDays = new Set();
    this.detailAnimating = false;
    this.midnightPending = false;
    return this.generation;
  }

  // ---- operations offered to the companion body -------------------------------

  /** The records sub-tab was selected, or the body opened with it selected. */
  open() {
    if (!this.recordsSelected()) return;
    this.ticker.start();
    if (this.initialised) {
      this.refresh();
    } else {
      this.initialised = true;
      this.reload();
    }
  }

  /** The projects sub-tab was selected. */
  leave() {
    this.ticker.stop();
  }

  /** The window closed: default filters, nothing listed, the projects sub-tab. */
  reset() {
    this.#newGeneration();
    this.#clear();
    this.#syncControls();
    this.ticker.stop();
    this.initialised = false;
    this.showProjects();
    this.render();
  }

  // ---- loading ------------------------------------------------------------------

  reload() {
    this.#newGeneration();
    this.#emptyList();
    // The questions go out first: the core answers while the page draws.
    if (this.recordsSelected()) {
      this.loadOverview();
      this.loadDays(false);
    }
    this.list.scrollTop = 0;
    this.render();
  }

  #filterArgs() {
    return queryFilters(this.filters, this.now());
  }

  async loadOverview() {
    const g = this.generation;
    let answer;
    try {
      answer = await this.invoke(COMMANDS.companionOverview);
    } catch (error) {
      if (g !== this.generation || !this.visible()) return;
      this.overviewError = errorText(error);
      this.#afterOverview();
      return;
    }
    if (g !== this.generation || !this.visible()) return;
    this.overview = answer;
    this.overviewError = '';
    this.midnightPending = false;
    this.chart?.present(answer.finishedCount > 0);
    this.#updateChart();
    this.#afterOverview();
  }

  /** The chart follows the overview's revision, read once the list has drawn its days. */
  #updateChart() {
    if (this.chart && this.overview && !this.daysLoading) this.chart.update(this.overview.revision, this.now());
  }

  #afterOverview() {
    if (!this.days.length && !this.daysLoading) this.render();
    else this.renderOverview();
  }

  async loadDays(next) {
    if (this.daysLoading) return;
    const g = this.generation;
    this.daysLoading = true;
    this.daysError = '';
    let asked;
    try {
      asked = this.invoke(COMMANDS.companionDays, { ...this.#filterArgs(), cursor: next ? this.cursor : null });
    } catch (error) {
      asked = Promise.reject(error);
    }
    this.render();
    let answer;
    try {
      answer = await asked;
    } catch (error) {
      if (g !== this.generation || !this.visible()) return;
      this.daysError = errorText(error);
      this.daysLoading = false;
      this.render();
      return;
    }
    if (g !== this.generation || !this.visible()) return;
    this.daysLoading = false;
    if (answer.stale) {
      this.refresh();
      return;
    }
    this.days = mergeDays(this.days, answer.days, next);
    this.totalCount = answer.totalCount;
    this.cursor = answer.nextCursor;
    this.hasMore = answer.hasMore;
    if (!next) this.#expandFirst();
    this.render();
    this.#updateChart();
  }

  /** After a first page: today's group opens, else the newest one. */
  #expandFirst() {
    const day = this.days.find((d) => d.date === dayKey(this.now())) ?? this.days[0];
    if (!day || day.expanded) return;
    day.expanded = true;
    this.loadSessions(day, false);
  }

  async #sessionsPage(day, cursor) {
    return this.invoke(COMMANDS.companionSessions, { day: day.date, ...this.#filterArgs(), cursor });
  }

  async loadSessions(day, next) {
    if (day.inflight) return;
    const g = this.generation;
    day.inflight = true;
    day.loading = true;
    day.error = '';
    this.render();
    try {
      const answer = await this.#sessionsPage(day, next ? day.cursor : null);
      if (g !== this.generation) return;
      if (answer.stale) {
        this.refresh();
        return;
      }
      day.sessions = next ? appendSessions(day.sessions, answer.sessions) : answer.sessions;
      day.cursor = answer.nextCursor;
      day.hasMore = answer.hasMore;
      day.loaded = true;
    } catch (error) {
      if (g !== this.generation) return;
      day.error = errorText(error);
    }
    day.inflight = false;
    day.loading = false;
    this.render();
  }

  /**
   * Reloads what is listed as one new state: as many day pages as were read, the
   * expanded days with as many sessions as they showed, the open detail, the scroll.
   */
  async refresh() {
    const g = this.#newGeneration();
    const scroll = this.list.scrollTop;
    const expanded = new Map(this.days.filter((d) => d.expanded).map((d) => [d.date, d]));
    const openSession = this.openSession;
    const pages = Math.max(1, Math.ceil(this.days.length / DAYS_PER_PAGE));
    const wasEmpty = !this.days.length;
    this.loadOverview();
    this.daysLoading = true;
    let days = [];
    let cursor = null;
    let hasMore = false;
    let totalCount = 0;
    try {
      for (let read = 0; read < pages; read += 1) {
        const answer = await this.invoke(COMMANDS.companionDays, { ...this.#filterArgs(), cursor });
        if (g !== this.generation) return;
        if (answer.stale) {
          this.daysLoading = false;
          return;
        }
        days = mergeDays(days, answer.days, read > 0);
        ({ nextCursor: cursor, hasMore, totalCount } = answer);
        if (!hasMore) break;
      }
    } catch (error) {
      if (g !== this.generation) return;
      this.daysError = errorText(error);
      this.daysLoading = false;
      this.render();
      return;
    }
    // Expanded days keep showing what they had until their sessions are read again.
    for (const day of days) {
      const before = expanded.get(day.date);
      if (before) Object.assign(day, { expanded: true, sessions: before.sessions });
    }
    Object.assign(this, { days, cursor, hasMore, totalCount, daysLoading: false, daysError: '' });
    this.#closeDetail();
    if (wasEmpty) this.#expandFirst();
    this.render();
    this.list.scrollTop = scroll;
    this.#updateChart();

    await Promise.all(days.filter((d) => expanded.has(d.date)).map((day) => this.#reloadSessions(day, expanded.get(day.date).sessions.length, g)));
    if (g !== this.generation) return;
    if (openSession && days.some((d) => d.expanded && d.sessions.some((s) => s.sessionId === openSession))) {
      await this.#fetchDetail(openSession, g);
    }
    if (g !== this.generation) return;
    this.render();
    this.list.scrollTop = scroll;
  }

  async #reloadSessions(day, atLeast, g) {
    let sessions = [];
    let cursor = null;
    let hasMore = false;
    try {
      do {
        const answer = await this.#sessionsPage(day, cursor);
        if (g !== this.generation) return;
        if (answer.stale) {
          this.refresh();
          return;
        }
        sessions = appendSessions(sessions, answer.sessions);
        ({ nextCursor: cursor, hasMore } = answer);
      } while (hasMore && sessions.length < atLeast);
      Object.assign(day, { sessions, cursor, hasMore, loaded: true, error: '' });
    } catch (error) {
      if (g !== this.generation) return;
      day.error = errorText(error);
    }
  }

  /** Reads one session's detail (from the cache when it was read before) and opens it. */
  async #fetchDetail(id, g) {
    let detail = this.detailCache.get(id);
    let error = '';
    if (!detail) {
      try {
        detail = await this.invoke(COMMANDS.companionDetail, { sessionId: id });
        this.detailCache.set(id, detail);
      } catch (e) {
        error = errorText(e);
      }
    }
    if (g !== this.generation) return false;
    Object.assign(this, { openSession: id, detail: error ? null : detail, detailError: error, detailRetrying: false, busySession: null });
    return true;
  }

  // ---- the user's actions -----------------------------------------------------------

  #act(action, data) {
    switch (action) {
      case 'day': return this.toggleDay(data.date);
      case 'session': return this.toggleSession(data.id);
      case 'more-days': return this.loadDays(true);
      case 'retry-days': return this.loadDays(this.cursor != null);
      case 'retry-overview': return this.loadOverview();
      case 'more-sessions': {
        const day = this.days.find((d) => d.date === data.date);
        return day && this.loadSessions(day, day.loaded);
      }
      case 'retry-detail': return this.#retryDetail(data.id);
      case 'apply': return this.#applyCustom();
      case 'clear': return this.#setFilters({ range: '7' });
      case 'clear-filters': return this.#setFilters({ range: 'all' });
      case 'projects': return this.showProjects();
      default: return undefined;
    }
  }

  #applyCustom() {
    const start = this.root.querySelector('[data-custom="start"]').value;
    const end = this.root.querySelector('[data-custom="end"]').value;
    const error = customRangeError(start, end);
    this.$('custom-error').textContent = error ?? '';
    if (error) return;
    Object.assign(this.filters, { range: 'custom', start, end });
    this.reload();
  }

  #setFilters({ range }) {
    this.filters = { ...defaultFilters(), activity: range === '7' ? this.filters.activity : '', range };
    this.#syncControls();
    this.reload();
  }

  #customShown(on) {
    this.$('custom').hidden = !on;
    this.$('custom-error').textContent = '';
  }

  #syncControls() {
    this.activity.set(this.filters.activity);
    this.range.set(this.filters.range);
    this.root.querySelector('[data-custom="start"]').value = this.filters.start;
    this.root.querySelector('[data-custom="end"]').value = this.filters.end;
    this.#customShown(this.filters.range === 'custom');
  }

  #foldParts(selector) {
    const el = this.list.querySelector(selector);
    if (!el) return null;
    // A fold leaves its styles on the element: the next draw builds its day's body anew.
    const date = el.closest('[data-day]')?.dataset.day;
    if (date != null) this.foldedDays.add(date);
    return [el, el.previousElementSibling?.querySelector('.records-chevron')];
  }

  async toggleDay(date) {
    const day = this.days.find((d) => d.date === date);
    if (!day || this.animatingDays.has(date)) return;
    const g = this.generation;
    const animating = this.animatingDays;
    animating.add(date);
    const sel = `[data-day="${CSS.escape(date)}"] .records-day-body`;
    try {
      if (day.expanded) {
        await playFold(...(this.#foldParts(sel) ?? []), false);
        if (g !== this.generation) return;
        day.expanded = false;
        if (this.days.find((d) => d.date === date)?.sessions.some((s) => s.sessionId === this.openSession)) this.#closeDetail();
        this.render();
      } else {
        day.expanded = true;
        if (!day.loaded) day.loading = true;
        this.render();
        await playFold(...(this.#foldParts(sel) ?? []), true);
        if (g !== this.generation) return;
        if (!day.loaded) {
          day.loading = false;
          this.loadSessions(day, false);
        }
      }
    } finally {
      animating.delete(date);
    }
  }

  async toggleSession(id) {
    if (this.detailAnimating || this.busySession) return;
    const g = this.generation;
    this.detailAnimating = true;
    try {
      const open = this.openSession;
      if (open) {
        await playFold(...(this.#foldParts(`[data-detail="${CSS.escape(open)}"]`) ?? []), false);
        if (g !== this.generation) return;
        this.#closeDetail();
        this.render();
        if (open === id) return;
      }
      this.busySession = id;
      this.render();
      if (!(await this.#fetchDetail(id, g))) return;
      this.render();
      await playFold(...(this.#foldParts(`[data-detail="${CSS.escape(id)}"]`) ?? []), true);
    } finally {
      if (g === this.generation) this.detailAnimating = false;
    }
  }

  async #retryDetail(id) {
    const g = this.generation;
    this.detailRetrying = true;
    this.render();
    if (await this.#fetchDetail(id, g)) this.render();
  }

  // ---- the beat -----------------------------------------------------------------------

  #tick(n) {
    if (!this.visible()) return;
    const observedAt = this.overview?.observedAt;
    if (observedAt != null && !this.midnightPending && dayKey(observedAt) !== dayKey(this.now())) {
      this.reload();
      this.midnightPending = true;
      return;
    }
    this.renderOverview();
    if (n % OVERVIEW_EVERY === 0) this.loadOverview();
  }

  // ---- drawing ------------------------------------------------------------------------

  renderOverview() {
    const texts = overviewTexts(this.overview, this.now());
    for (const key of ['today', 'total', 'count']) {
      const el = this.root.querySelector(`[data-stat="${key}"]`);
      if (el.textContent !== texts[key]) el.textContent = texts[key];
    }
    this.$('overview-error').innerHTML = overviewErrorHtml(this.overviewError);
    const card = currentCardHtml(texts.current);
    const current = this.$('current');
    if (current.dataset.html !== card) {
      current.innerHTML = card;
      current.dataset.html = card;
    }
  }

  /** Draws everything; focus stays on the control it was on. */
  render() {
    const focused = this.root.ownerDocument.activeElement;
    const keep = this.list.contains(focused) && focused.dataset.action
      ? { action: focused.dataset.action, date: focused.dataset.date, id: focused.dataset.id } : null;

    this.renderOverview();
    const count = this.$('count');
    count.textContent = this.totalCount == null ? '' : `共 ${this.totalCount} 条记录`;
    this.$('status').innerHTML = this.#statusHtml();
    for (const date of this.foldedDays) this.groups.forget(date);
    this.foldedDays.clear();
    this.groups.draw(this, this.now(), this.filters.range === 'all');
    const more = this.root.querySelector('[data-action="more-days"]');
    more.hidden = !(this.hasMore && !this.daysError);
    more.disabled = this.daysLoading;
    more.textContent = this.daysLoading ? '正在加载…' : '加载更早记录';
    this.$('end').hidden = !(!this.hasMore && this.days.length && !this.daysError);

    // A control drawn anew takes the focus of the one it stands for.
    if (keep && !focused.isConnected) {
      const match = [...this.list.querySelectorAll(`[data-action="${keep.action}"]`)]
        .find((el) => el.dataset.date === keep.date && el.dataset.id === keep.id);
      match?.focus({ preventScroll: true });
    }
  }

  #statusHtml() {
    if (this.daysError) {
      return `<p class="records-error">读取失败：${escapeHtml(this.daysError)} <button type="button" class="records-link" data-action="retry-days">重试</button></p>`;
    }
    if (this.days.length) return '';
    if (this.daysLoading) {
      return '<div class="records-placeholder" role="status" aria-label="正在读取陪伴记录"><span></span><span></span><span></span></div>';
    }
    if (this.totalCount == null) return '';
    if (this.overview && this.overview.finishedCount === 0) {
      return '<div class="records-empty"><p>还没有陪伴记录，开始一次陪伴吧</p><button type="button" class="setting-button" data-action="projects">看看陪伴项目</button></div>';
    }
    return '<div class="records-empty"><p>这个范围内没有陪伴记录</p><button type="button" class="setting-button" data-action="clear-filters">清除筛选</button></div>';
  }

  dispose() {
    this.disposed = true;
    this.#newGeneration();
    this.ticker.dispose();
    this.chart?.dispose();
    this.off?.();
    this.root.removeEventListener('click', this.onClick);
    this.activity.dispose();
    this.range.dispose();
  }
}

