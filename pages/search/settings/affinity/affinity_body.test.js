// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { AFFINITY_HTML, AffinityBody } from './affinity_body.js';

const NOW = new Date(2026, 11, 16, 20, 0).getTime();
const DAY_MS = 86_400_000;
const pad = (n) => String(n).padStart(2, '0');
const localDay = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };

/**
 * A ledger that answers the affinity queries the way the core does: days newest first,
 * seven a page with the last date as cursor; a day's entries newest first, ten a page
 * with a JSON cursor; a request carrying an old revision is answered stale.
 */
function fakeLedger({ perDay = [], rule = { enabled: true, dailyCap: 36 }, overview = {} } = {}) {
  const core = { entries: [], revision: 1, fail: {}, calls: [], hold: null };
  let n = 0;
  core.award = (dayIndex, points = 2) => {
    const settledAt = NOW - dayIndex * DAY_MS - (n % 50) * 60_000;
    const sessionId = `s-${String(++n).padStart(4, '0')}`;
    core.entries.push({
      activityId: ['work', 'movie', 'game', 'sleep'][n % 4],
      settlement: {
        sessionId, settledAt, effectiveSeconds: points * 300 + 7, actualDelta: points, basePoints: points + 1,
        dayAllocations: [{ rewardDay: localDay(settledAt), awardedPoints: points, candidatePoints: points + 1, cappedPoints: 1 }],
      },
    });
  };
  perDay.forEach(([dayIndex, count]) => { for (let i = 0; i < count; i++) core.award(dayIndex); });
  const history = ({ from, to, day, cursor, revision }) => {
    if (revision !== null && revision !== core.revision) {
      return { days: [], entries: [], totalCount: 0, nextCursor: null, revision: core.revision, stale: true };
    }
    const kept = core.entries.filter((e) => {
      const d = localDay(e.settlement.settledAt);
      return (!from || d >= from) && (!to || d <= to);
    });
    const base = { totalCount: kept.length, revision: core.revision, stale: false };
    if (day === null) {
      const dates = [...new Set(kept.map((e) => localDay(e.settlement.settledAt)))].sort().reverse()
        .filter((d) => !cursor || d < cursor);
      const page = dates.slice(0, 7).map((date) => {
        const of = kept.filter((e) => localDay(e.settlement.settledAt) === date);
        return { date, count: of.length, points: of.reduce((s, e) => s + e.settlement.actualDelta, 0) };
      });
      return { ...base, days: page, entries: [], nextCursor: dates.length > 7 ? dates[6] : null };
    }
    const order = (a, b) => b.settlement.settledAt - a.settlement.settledAt || (a.settlement.sessionId < b.settlement.sessionId ? 1 : -1);
    let list = kept.filter((e) => localDay(e.settlement.settledAt) === day).sort(order);
    if (cursor) {
      const [at, id] = JSON.parse(cursor);
      list = list.filter((e) => e.settlement.settledAt < at || (e.settlement.settledAt === at && e.settlement.sessionId < id));
    }
    const page = list.slice(0, 10);
    const last = page.at(-1)?.settlement;
    return { ...base, days: [], entries: page, nextCursor: list.length > 10 ? JSON.stringify([last.settledAt, last.sessionId]) : null };
  };
  core.invoke = vi.fn(async (command, args) => {
    core.calls.push([command, args]);
    if (core.hold) await core.hold;
    if (core.fail[command]?.(args)) throw 'disk on fire';
    if (command === COMMANDS.affinityOverview) {
      return { rule, totalAffinity: 27, todayAwarded: 8, currentLevel: 3, levelLower: 20, levelUpper: 40, revision: core.revision, ...overview };
    }
    if (command === COMMANDS.affinityHistory) return history(args.request);
    throw `unknown command ${command}`;
  });
  return core;
}

let body;
let handlers;
function mount(core) {
  document.body.innerHTML = `<div class="settings-bodies" style="height: 300px; overflow-y: auto"><section id="aff">${AFFINITY_HTML}</section></div>`;
  handlers = new Map();
  const listen = async (event, fn) => { handlers.set(event, fn); return () => handlers.delete(event); };
  body = new AffinityBody({ root: document.getElementById('aff'), invoke: core.invoke, listen, now: () => NOW });
  return body;
}
afterEach(() => body?.dispose());

const $ = (sel) => document.querySelector(sel);
const text = (sel) => $(sel).textContent.replace(/\s+/g, ' ').trim();
const click = (sel) => $(sel).dispatchEvent(new MouseEvent('click', { bubbles: true }));
const days = () => [...document.querySelectorAll('.affinity-day')].map((d) => [d.dataset.day, d.classList.contains('expanded'), d.querySelectorAll('.affinity-entry').length]);
const histories = (core) => core.calls.filter(([c]) => c === COMMANDS.affinityHistory).map(([, a]) => a.request);
const choose = (range) => {
  click('.affinity-range-button');
  click(`[data-range="${range}"]`);
};

describe('the affinity list', () => {
  it('pages days and entries with cursors, each entry once, and closes with the end line', async () => {
    const core = fakeLedger({ perDay: [[0, 12], [1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 2], [8, 1], [9, 1]] });
    mount(core);
    choose('30');
    await body.reloaded;
    expect(days()).toEqual([
      ['2026-12-16', true, 10], ['2026-12-15', false, 0], ['2026-12-14', false, 0], ['2026-12-13', false, 0],
      ['2026-12-12', false, 0], ['2026-12-11', false, 0], ['2026-12-10', false, 0],
    ]);
    expect(text('#affinity-status')).toBe('共 21 条记录');
    expect(text('.affinity-day-head')).toBe('⌄ 今天 · 12月16日 12次 · 共获得 24 点');
    expect(text('[data-day-more]')).toBe('展开当天剩余记录（2条）');
    expect([text('#affinity-more'), $('#affinity-more').hidden]).toEqual(['加载更早记录', false]);
    expect($('.affinity-end')).toBeNull();

    click('[data-day-more]');
    await vi.waitFor(() => expect(days()[0]).toEqual(['2026-12-16', true, 12]));
    const ids = [...document.querySelectorAll('[data-day="2026-12-16"] .affinity-entry')].map((e) => e.dataset.entry);
    expect(new Set(ids).size).toBe(12);
    expect($('[data-day-more]')).toBeNull();

    click('#affinity-more');
    await vi.waitFor(() => expect(days().map(([d]) => d).slice(7)).toEqual(['2026-12-08', '2026-12-07']));
    expect(text('.affinity-end')).toBe('已显示全部日期');
    expect($('#affinity-more').hidden).toBe(true);
    // Every request after the first carried the revision the first answer gave.
    expect(histories(core).map((r) => r.revision)).toEqual([null, 1, 1, 1]);
    expect(histories(core)[0]).toEqual({ from: '2026-11-17', to: '2026-12-16', day: null, cursor: null, revision: null });
  });

  it('a stale answer while loading more days reloads as many days, keeps the expanded ones and shows no error', async () => {
    const perDay = [[0, 12], [2, 3], ...Array.from({ length: 14 }, (_, i) => [i + 3, 1])];
    const core = fakeLedger({ perDay });
    mount(core);
    choose('all');
    await body.reloaded;
    click('#affinity-more');
    await vi.waitFor(() => expect(days()).toHaveLength(14));
    click('[data-day-toggle="2026-12-14"]');
    click('[data-day-more]');
    await vi.waitFor(() => expect(days().filter(([, open]) => open).map(([, , n]) => n)).toEqual([12, 3]));

    core.award(0); // a settlement lands under the open listing
    core.revision = 2;
    click('#affinity-more');
    await vi.waitFor(() => expect(histories(core).filter((r) => r.revision === null)).toHaveLength(2));
    await body.reloaded;
    expect(days().filter(([, open]) => open)).toEqual([['2026-12-16', true, 13], ['2026-12-14', true, 3]]);
    expect(days()).toHaveLength(14);
    expect(text('#affinity-status')).toBe('共 30 条记录');
    expect($('.affinity-day-error')).toBeNull();
  });

  it('drops the answers of a superseded reload', async () => {
    const core = fakeLedger({ perDay: [[0, 1], [20, 1]] });
    mount(core);
    let release;
    core.hold = new Promise((r) => { release = r; });
    choose('all');
    core.hold = null;
    choose('7');
    await vi.waitFor(() => expect(days().map(([d]) => d)).toEqual(['2026-12-16']));
    release();
    await new Promise((r) => setTimeout(r, 20));
    expect(days().map(([d]) => d)).toEqual(['2026-12-16']);
    expect(text('#affinity-status')).toBe('共 1 条记录');
  });

  it('shows month headings for the whole range only, and one open entry with its detail', async () => {
    const core = fakeLedger({ perDay: [[0, 2], [1, 1], [20, 1]] });
    mount(core);
    choose('all');
    await body.reloaded;
    expect([...document.querySelectorAll('.affinity-month')].map((h) => h.textContent)).toEqual(['2026-12', '2026-11']);
    const [first, second] = [...document.querySelectorAll('[data-entry-toggle]')].map((b) => b.dataset.entryToggle);
    click(`[data-entry-toggle="${first}"]`);
    const entry = core.entries.find((e) => e.settlement.sessionId === first);
    expect(text('.affinity-entry.open .affinity-detail')).toBe('基础点数：3 · 实际到账：2额度日期：2026-12-16（2/3，受限 1）');
    expect(text('.affinity-entry.open small')).toMatch(/^\d\d:\d\d · 有效陪伴10分7秒$/);
    const names = { work: '一起工作', movie: '一起看电影', game: '一起玩游戏', sleep: '一起睡觉' };
    expect(text('.affinity-entry.open .affinity-entry-text strong')).toBe(names[entry.activityId]);
    click(`[data-entry-toggle="${second}"]`);
    expect([...document.querySelectorAll('.affinity-entry.open')].map((e) => e.dataset.entry)).toEqual([second]);
    click(`[data-entry-toggle="${second}"]`);
    expect(document.querySelectorAll('.affinity-detail')).toHaveLength(0);

    choose('30');
    await body.reloaded;
    expect(document.querySelectorAll('.affinity-month')).toHaveLength(0);
  });

  it('says so when the range is empty', async () => {
    mount(fakeLedger());
    await body.open();
    expect(text('#affinity-list')).toBe('这个范围内没有亲密度获得记录。');
    expect([text('#affinity-status'), $('#affinity-more').hidden]).toEqual(['共 0 条记录', true]);
  });

  it('reads the chart once per overview answer, even while its read fails', async () => {
    const core = fakeLedger({ perDay: [[0, 12], [2, 3]] });
    mount(core);
    const chartReads = () => core.calls.filter(([c]) => c === COMMANDS.affinityPageData).length;
    await body.open();
    click('[data-day-toggle="2026-12-14"]');
    await vi.waitFor(() => expect(days()[1]).toEqual(['2026-12-14', true, 3]));
    expect(chartReads()).toBe(1);
    await body.refresh();
    expect(chartReads()).toBe(2);
  });

  it('shows list and day failures in place and retries them', async () => {
    const core = fakeLedger({ perDay: [[0, 2]] });
    mount(core);
    core.fail[COMMANDS.affinityHistory] = () => true;
    await body.open();
    expect([text('#affinity-status'), text('#affinity-more'), $('#affinity-list').textContent.trim()]).toEqual(['记录读取失败', '加载失败，重试', '']);

    core.fail[COMMANDS.affinityHistory] = (a) => a.request.day !== null;
    click('#affinity-more');
    await vi.waitFor(() => expect(text('.affinity-day-error')).toBe('当日记录读取失败，请重试'));
    expect(text('#affinity-status')).toBe('共 2 条记录');
    expect(text('[data-day-more]')).toBe('重试');
    core.fail = {};
    click('[data-day-more]');
    await vi.waitFor(() => expect(days()).toEqual([['2026-12-16', true, 2]]));
    expect($('.affinity-day-error')).toBeNull();
  });
});

describe('the growth card and the filter', () => {
  it.each([
    ['mid-level', {}, { card: true, notice: false, level: '3级', progress: '7 / 20', next: '还需 13 点，升级到 4 级。', bar: '35.0%' }],
    ['top level', { totalAffinity: 130, currentLevel: 6, levelLower: 100, levelUpper: null },
      { card: true, notice: false, level: '6级', progress: '已达最高级', next: '已达当前最高阶段。', bar: '100.0%' }],
    ['rule disabled', { rule: { enabled: false, dailyCap: 36 } }, { card: false, notice: true }],
  ])('%s', async (_, overview, want) => {
    const core = fakeLedger({ perDay: [[0, 1]], overview });
    mount(core);
    await body.open();
    const got = { card: !$('#affinity-growth').hidden, notice: !$('#affinity-disabled').hidden };
    if (want.card) {
      Object.assign(got, {
        level: text('#affinity-level'), progress: text('#affinity-progress-text'), next: text('#affinity-next'), bar: $('#affinity-bar-fill').style.width,
      });
    }
    expect(got).toEqual(want);
    expect(text('#affinity-today')).toBe('今日获得 8 / 36 点');
    expect(days()).toEqual([['2026-12-16', true, 1]]); // the list loads either way
  });

  it('hides the card and the notice and says so when the overview fails', async () => {
    const core = fakeLedger({ perDay: [[0, 1]] });
    core.fail[COMMANDS.affinityOverview] = () => true;
    mount(core);
    expect(text('#affinity-today')).toBe('今日获得 0 / 36 点');
    await body.open();
    expect([$('#affinity-growth').hidden, $('#affinity-disabled').hidden, text('#affinity-error')])
      .toEqual([true, true, '成长数据读取失败，请重新应用筛选重试']);
    core.fail = {};
    click('#affinity-apply');
    await body.reloaded;
    await vi.waitFor(() => expect($('#affinity-error').hidden).toBe(true));
    expect($('#affinity-growth').hidden).toBe(false);
  });

  it('checks a custom range before sending anything, and clears back to seven days', async () => {
    const core = fakeLedger({ perDay: [[0, 1], [40, 1]] });
    mount(core);
    choose('custom');
    expect($('#affinity-custom').hidden).toBe(false);
    expect(core.calls).toEqual([]);
    $('#affinity-from').value = '2026-12-10';
    $('#affinity-to').value = '2026-12-01';
    click('#affinity-apply');
    expect(text('#affinity-error')).toBe('请选择有效的开始和结束日期，开始日期不能晚于结束日期');
    expect(core.calls).toEqual([]);

    $('#affinity-from').value = '2026-11-01';
    click('#affinity-apply');
    await body.reloaded;
    expect($('#affinity-error').hidden).toBe(true);
    expect(histories(core)[0]).toMatchObject({ from: '2026-11-01', to: '2026-12-01' });
    await vi.waitFor(() => expect(days().map(([d]) => d)).toEqual(['2026-11-06']));

    click('#affinity-clear');
    await body.reloaded;
    expect([text('.affinity-range-button'), $('#affinity-custom').hidden, $('#affinity-from').value]).toEqual(['最近7天▾', true, '']);
    expect(histories(core).at(-1)).toMatchObject({ from: '2026-12-10', to: '2026-12-16' });
  });

  it('reloads on a settlement only once opened, keeping the open entry', async () => {
    const core = fakeLedger({ perDay: [[0, 1]] });
    mount(core);
    await body.listening;
    handlers.get(EVENTS.affinityUpdated)();
    expect(core.calls).toEqual([]);
    await body.open();
    const id = $('[data-entry-toggle]').dataset.entryToggle;
    click(`[data-entry-toggle="${id}"]`);
    core.award(0, 5);
    core.revision = 2;
    handlers.get(EVENTS.affinityUpdated)();
    await body.reloaded;
    await vi.waitFor(() => expect(days()).toEqual([['2026-12-16', true, 2]]));
    expect(text('.affinity-day-head')).toBe('⌄ 今天 · 12月16日 2次 · 共获得 7 点');
    expect($('.affinity-entry.open').dataset.entry).toBe(id);
  });
});
