// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { dayGroupParts } from './day_groups.js';
import { GroupsDrawing } from './groups_draw.js';
import { newDay } from './paging.js';

const NOW = new Date(2026, 4, 20, 12).getTime();
const session = (id) => ({
  sessionId: id, activityId: 'game', startedAt: NOW - 3_600_000, endedAt: NOW - 3_000_000, effectiveSeconds: 600, endReason: 'stopped',
});
const day = (date, over = {}) => ({ ...newDay({ date, count: 3, effectiveSeconds: 900 }), ...over });
const state = (days, over = {}) => ({
  days, openSession: null, busySession: null, detail: null, detailError: '', detailRetrying: false, ...over,
});

describe('drawing the day groups step by step', () => {
  it('ends every step as a whole draw would, keeping the elements that did not change', () => {
    const root = document.createElement('div');
    const drawing = new GroupsDrawing(root);
    const whole = (s, headings) => {
      const el = document.createElement('div');
      el.innerHTML = dayGroupParts(s, NOW, headings).join('');
      return el.innerHTML;
    };
    const [a, b] = [session('a'), session('b')];
    const may = day('2026-05-20', { expanded: true, loading: true });
    const april = day('2026-04-30');
    const detail = { targetSeconds: 1500, pausedSeconds: 0, startedAt: NOW, endedAt: NOW, effectiveSeconds: 600, endReason: 'stopped' };
    // Each step changes what the view would change between two draws.
    const steps = [
      ['first page, today opening', () => state([may, april]), true],
      ['first sessions in, one left', () => state([Object.assign(may, { loading: false, loaded: true, sessions: [a], hasMore: true }), april]), true],
      ['a newer day comes first', () => state([day('2026-05-21'), may, april]), true],
      ['the rest of the day, its detail open',
        () => state([Object.assign(may, { sessions: [a, b], hasMore: false }), april], { openSession: 'b', detail }), true],
      ['the other day opened, its reading failed',
        () => state([may, Object.assign(april, { expanded: true, error: '磁盘不可用' })], { openSession: 'b', detail }), false],
      ['everything closed', () => state([Object.assign(may, { expanded: false }), Object.assign(april, { expanded: false })]), false],
    ];
    let before = null;
    for (const [what, next, headings] of steps) {
      const s = next();
      drawing.draw(s, NOW, headings);
      expect(root.innerHTML, what).toBe(whole(s, headings));
      if (what === 'a newer day comes first') {
        // The listed days kept their elements; only the new one was made.
        expect(root.querySelector('[data-day="2026-05-20"]')).toBe(before.may);
        expect(root.querySelector('[data-day="2026-04-30"]')).toBe(before.april);
      }
      if (what === 'the rest of the day, its detail open') {
        expect(root.querySelector('[data-id="a"]')).toBe(before.rowA);
        expect(root.querySelector('[data-detail="b"]')).not.toBeNull();
      }
      before = {
        may: root.querySelector('[data-day="2026-05-20"]'), april: root.querySelector('[data-day="2026-04-30"]'),
        rowA: root.querySelector('[data-id="a"]'),
      };
    }
  });

  it('changes a head in place, keeping its focus through a close and an open, and builds a folded body anew', () => {
    const root = document.createElement('div');
    document.body.replaceChildren(root);
    const drawing = new GroupsDrawing(root);
    const may = day('2026-05-20', { expanded: true, loaded: true, sessions: [session('a')], hasMore: true });
    drawing.draw(state([may]), NOW, false);
    const head = root.querySelector('.records-day-head');
    head.focus();
    may.loading = true;
    drawing.draw(state([may]), NOW, false);
    const more = root.querySelector('[data-action="more-sessions"]');
    expect([more.disabled, more.textContent]).toEqual([true, '正在加载…']);

    const body = root.querySelector('.records-day-body');
    body.style.overflow = 'hidden';
    drawing.forget('2026-05-20');
    Object.assign(may, { expanded: false, loading: false });
    drawing.draw(state([may]), NOW, false);
    may.expanded = true;
    drawing.draw(state([may]), NOW, false);
    expect(root.querySelector('.records-day-body').getAttribute('style')).toBeNull();
    expect(document.activeElement).toBe(head);
    expect(head.getAttribute('aria-expanded')).toBe('true');
  });
});
