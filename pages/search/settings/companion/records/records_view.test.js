// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS } from '../../../../shared/commands.js';
import { dayGroupParts } from './day_groups.js';
import { RecordsView } from './records_view.js';

const NOW = new Date(2026, 4, 20, 23, 59, 58).getTime();
const OVERVIEW = { todaySeconds: 60, totalSeconds: 600, finishedCount: 2, observedAt: NOW, current: null };
const day = (date, count = 1) => ({ date, count, effectiveSeconds: 60 * count });
const page = (days, more = {}) => ({ days, totalCount: days.length, nextCursor: null, hasMore: false, stale: false, ...more });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The core: each command answers with the next of its queued answers (a function gets the arguments). */
function fakeCore(queues) {
  const calls = [];
  const invoke = vi.fn(async (command, args = {}) => {
    calls.push([command, args]);
    const queue = queues[command] ?? [];
    const next = queue.length > 1 ? queue.shift() : queue[0];
    const v = typeof next === 'function' ? next(args) : next;
    if (v instanceof Error) throw v.message;
    return v ?? { sessions: [], nextCursor: null, hasMore: false, stale: false };
  });
  return { invoke, calls, of: (command) => calls.filter(([c]) => c === command).map(([, a]) => a) };
}

let view;
let clock;
function open(queues, deps = {}) {
  document.body.innerHTML = '<div id="records"></div>';
  const core = fakeCore({ [COMMANDS.companionOverview]: [OVERVIEW], ...queues });
  clock = { now: NOW, ticks: null };
  view = new RecordsView({
    root: document.getElementById('records'), invoke: core.invoke, visible: () => true, recordsSelected: () => true,
    showProjects: vi.fn(), now: () => clock.now,
    timers: { setInterval: (fn) => { clock.ticks = fn; return 1; }, clearInterval: () => { clock.ticks = null; } },
    ...deps,
  });
  view.open();
  return core;
}
const $ = (sel) => document.querySelector(sel);
const dates = () => [...document.querySelectorAll('.records-day')].map((d) => d.dataset.day);

afterEach(() => view?.dispose());

describe('records view', () => {
  it('drops an answer of an older generation and reloads on a stale page instead of showing an error', async () => {
    let late;
    const core = open({
      [COMMANDS.companionDays]: [() => new Promise((resolve) => { late = resolve; }), page([day('2026-05-19')]),
        page([], { stale: true }), page([day('2026-05-20'), day('2026-05-18')])],
    });
    // A filter changes while the first page is on its way: its late answer is ignored.
    $('[data-dropdown="activity"] .records-select').click();
    $('[data-dropdown="activity"] [data-value="game"]').click();
    await flush();
    late(page([day('2026-01-01')]));
    await flush();
    expect(dates()).toEqual(['2026-05-19']);
    expect(core.of(COMMANDS.companionDays).at(-1)).toMatchObject({ activityId: 'game', fromDate: '2026-05-14', toDate: '2026-05-20', cursor: null });

    // The next page is stale: the list is read again from the start, with no error shown.
    view.hasMore = true;
    view.cursor = '3|2026-05-19';
    view.loadDays(true);
    await flush();
    await flush();
    expect(dates()).toEqual(['2026-05-20', '2026-05-18']);
    expect($('[data-role="status"]').textContent).toBe('');
    expect(core.of(COMMANDS.companionDays).at(-1).cursor).toBeNull();
  });

  it('asks only for the dates given, and the two ways back from a custom range differ', async () => {
    const core = open({ [COMMANDS.companionDays]: [page([])] });
    await flush();
    $('[data-dropdown="range"] .records-select').click();
    $('[data-dropdown="range"] [data-value="custom"]').click();
    expect($('[data-role="custom"]').hidden).toBe(false);
    $('[data-action="apply"]').click();
    expect($('[data-role="custom-error"]').textContent).toBe('请选择至少一个日期');
    $('[data-custom="start"]').value = '2026-05-02';
    $('[data-custom="end"]').value = '2026-05-01';
    $('[data-action="apply"]').click();
    expect($('[data-role="custom-error"]').textContent).toBe('开始日期不能晚于结束日期');
    $('[data-custom="start"]').value = '';
    $('[data-action="apply"]').click();
    await flush();
    const sent = core.of(COMMANDS.companionDays).at(-1);
    expect(sent).toEqual({ toDate: '2026-05-01', cursor: null });

    // The empty notice's way clears everything and shows all dates.
    expect($('.records-empty').textContent).toContain('这个范围内没有陪伴记录');
    $('[data-action="clear-filters"]').click();
    await flush();
    expect(core.of(COMMANDS.companionDays).at(-1)).toEqual({ cursor: null });
    expect($('[data-dropdown="range"] .records-select').textContent.trim()).toBe('全部');

    // The custom panel's own way goes back to the last 7 days.
    $('[data-dropdown="range"] .records-select').click();
    $('[data-dropdown="range"] [data-value="custom"]').click();
    $('[data-action="clear"]').click();
    await flush();
    expect(core.of(COMMANDS.companionDays).at(-1)).toEqual({ fromDate: '2026-05-14', toDate: '2026-05-20', cursor: null });
    expect($('[data-role="custom"]').hidden).toBe(true);
  });

  it('counts the running session every second, reads the overview every 15th, and reloads once past midnight', async () => {
    const running = { ...OVERVIEW, current: { activityId: 'movie', targetSeconds: 1500, effectiveSeconds: 60, activeMs: 60_000, checkpointAt: NOW, paused: false } };
    const core = open({ [COMMANDS.companionOverview]: [running], [COMMANDS.companionDays]: [page([day('2026-05-20')])] });
    await flush();
    expect($('[data-stat="today"]').textContent).toBe('1分钟');
    clock.now += 1000;
    clock.ticks();
    expect([$('[data-stat="today"]').textContent, $('[data-stat="count"]').textContent]).toEqual(['1分1秒', '2次']);
    expect($('.records-current').textContent).toContain('陪伴中 · 不计入已结束次数');
    for (let i = 2; i <= 15; i += 1) clock.ticks();
    expect(core.of(COMMANDS.companionOverview)).toHaveLength(2);

    // Midnight: one reload of everything, not one per second until the answer comes.
    const daysAsked = core.of(COMMANDS.companionDays).length;
    clock.now += 2000;
    clock.ticks();
    clock.ticks();
    expect(core.of(COMMANDS.companionDays)).toHaveLength(daysAsked + 1);
    expect(core.of(COMMANDS.companionDays).at(-1)).toMatchObject({ fromDate: '2026-05-15', toDate: '2026-05-21' });
  });

  it('draws again only the groups that change, and ends as a whole draw would', async () => {
    const rows = (from, n) => Array.from({ length: n }, (_, i) => ({
      sessionId: `s${from + i}`, activityId: 'work', startedAt: NOW - (from + i) * 60_000,
      endedAt: NOW - (from + i) * 60_000 + 30_000, effectiveSeconds: 30, endReason: 'completed',
    }));
    open({
      [COMMANDS.companionDays]: [page([day('2026-05-20', 12), day('2026-05-19')], { hasMore: true, nextCursor: 'c' }),
        page([day('2026-04-30')])],
      [COMMANDS.companionSessions]: [{ sessions: rows(0, 10), nextCursor: 'n', hasMore: true, stale: false },
        { sessions: rows(10, 2), nextCursor: null, hasMore: false, stale: false }],
    });
    await flush();
    await flush();
    const groups = $('[data-role="groups"]');
    const [today, yesterday] = groups.children;
    expect(today.querySelectorAll('.records-session')).toHaveLength(10);
    $('[data-action="more-sessions"]').click();
    await flush();
    expect(groups.children[0]).toBe(today);
    expect(groups.children[0].querySelectorAll('.records-session')).toHaveLength(12);
    expect(groups.children[1]).toBe(yesterday);
    $('[data-action="more-days"]').click();
    await flush();
    expect(dates()).toEqual(['2026-05-20', '2026-05-19', '2026-04-30']);
    expect(groups.children[1]).toBe(yesterday);
    const whole = document.createElement('div');
    whole.innerHTML = dayGroupParts(view, clock.now, false).join('');
    expect(groups.innerHTML).toBe(whole.innerHTML);
  });

  it('shows a failed day page with its text and retries from where it stood', async () => {
    const core = open({ [COMMANDS.companionDays]: [new Error('磁盘不可用'), page([day('2026-05-20')])] });
    await flush();
    expect($('[data-role="status"]').textContent).toContain('读取失败：磁盘不可用');
    $('[data-action="retry-days"]').click();
    await flush();
    await flush();
    expect(dates()).toEqual(['2026-05-20']);
    expect(core.of(COMMANDS.companionDays)).toHaveLength(2);
    // Today's group opened by itself and asked for its sessions.
    expect(core.of(COMMANDS.companionSessions).at(-1)).toMatchObject({ day: '2026-05-20', cursor: null });
  });

  it('updates the chart once the first day page is drawn, and with the revision of every later overview', async () => {
    let release;
    const chart = { present: vi.fn(), update: vi.fn(), dispose: vi.fn() };
    open({
      [COMMANDS.companionOverview]: [{ ...OVERVIEW, revision: 4 }, { ...OVERVIEW, revision: 5 }],
      [COMMANDS.companionDays]: [() => new Promise((resolve) => { release = resolve; }), page([day('2026-05-20')])],
    }, { chart: () => chart });
    await flush();
    // The overview is in but the list is still on its way: the chart takes its place and waits for it.
    expect(chart.present.mock.calls).toEqual([[true]]);
    expect(chart.update).not.toHaveBeenCalled();
    release(page([day('2026-05-20')]));
    await flush();
    expect(chart.update.mock.calls).toEqual([[4, NOW]]);
    for (let i = 1; i <= 15; i += 1) clock.ticks();
    await flush();
    expect(chart.update.mock.calls.at(-1)).toEqual([5, NOW]);
    view.dispose();
    expect(chart.dispose).toHaveBeenCalled();
  });
});
