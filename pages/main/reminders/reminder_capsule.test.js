// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ReminderCapsule, TEXT } from './reminder_capsule.js';
import { REMINDERS_KEY } from './reminder_store.js';

// The capsule's markup exactly as the page ships it.
const page = readFileSync(fileURLToPath(import.meta.url).replace(/reminders\/[^/]+$/, 'index.html'), 'utf8');
const markup = page.slice(page.indexOf('<div id="reminders"'), page.lastIndexOf('</body>'));

const START = new Date(2026, 5, 17, 14, 7, 0).getTime();

describe('reminder capsule', () => {
  let capsule;
  let clock;
  let notices;
  let fired;
  let openChanges;
  let held;

  const $ = (sel) => document.querySelector(sel);
  const press = (sel) => $(sel).click();
  const stored = () => JSON.parse(localStorage.getItem(REMINDERS_KEY) ?? 'null');
  const advance = (ms) => { clock += ms; vi.advanceTimersByTime(ms); };
  const pointer = (target, button) => target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button }));
  const key = (k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));

  function build() {
    capsule = new ReminderCapsule({
      root: $('#reminders'),
      storage: localStorage,
      lock: { set: (name, on) => { held = on ? name : null; } },
      onOpenChange: (open) => openChanges.push(open),
      onFire: (item) => fired.push(item.text),
      notify: (text) => notices.push(text),
      now: () => clock,
      log: () => {},
    });
  }

  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = `<div id="stage"><canvas></canvas></div>${markup}`;
    localStorage.clear();
    clock = START;
    notices = [];
    fired = [];
    openChanges = [];
    held = null;
  });

  afterEach(() => {
    capsule?.dispose();
    vi.useRealTimers();
  });

  it('opens on the next whole hour in stage 1, holding the lock, and closes the whole way', () => {
    build();
    capsule.open();
    expect([held, openChanges, document.body.classList.contains('rmp-open')]).toEqual(['reminders', [true], true]);
    expect(document.activeElement).toBe($('.rmp-input'));
    expect(capsule.draft).toEqual({ year: 2026, month: 6, day: 17, hour: 15, minute: 0 });
    capsule.close();
    expect([held, openChanges]).toEqual([null, [true, false]]);
    advance(280);
    expect([$('#reminders').hidden, document.body.classList.contains('rmp-open')]).toEqual([true, false]);
  });

  it('publishes only written, existing, future times, and stores and announces the good one', () => {
    build();
    capsule.open();
    press('.rmp-go');
    expect([notices, capsule.stage]).toEqual([[TEXT.emptyText], 1]);

    $('.rmp-input').value = '  喝水  ';
    press('.rmp-go');
    expect(capsule.stage).toBe(3);

    capsule.draft = { year: 2026, month: 2, day: 30, hour: 9, minute: 0 };
    press('.rmp-go');
    expect(notices.at(-1)).toBe(TEXT.badDate);
    expect(['rmp-y', 'rmp-md', 'rmp-hm'].map((c) => $(`.${c}`).classList.contains('is-bad'))).toEqual([false, true, false]);

    capsule.draft = { year: 2026, month: 6, day: 17, hour: 14, minute: 7 };
    press('.rmp-go');
    expect(notices.at(-1)).toBe(TEXT.past);
    expect(['rmp-y', 'rmp-md', 'rmp-hm'].map((c) => $(`.${c}`).classList.contains('is-bad'))).toEqual([true, true, true]);
    expect($('.rmp-hm').textContent).toBe('15:07'); // moved to an hour from now
    expect(stored()).toBe(null);

    // A choice in a picker clears the red marks.
    press('.rmp-hm');
    expect($('.rmp-hm').textContent).toBe('15:05');
    $('.rmp-picker [data-action="pick-hour"][data-value="21"]').click();
    expect($('.rmp-hm').classList.contains('is-bad')).toBe(false);
    press('.rmp-go');
    expect(stored()).toEqual([{ id: expect.stringMatching(/^r[0-9a-z]+$/), text: '喝水', at: new Date(2026, 5, 17, 21, 5).getTime(), status: 'pending' }]);
    expect(notices.at(-1)).toBe('已记下 · 今天 21:05 提醒你「喝水」');
    expect(capsule.isOpen).toBe(false);
  });

  it('picks a date in the calendar but never shows a month before this one', () => {
    build();
    capsule.open();
    $('.rmp-input').value = 'x';
    press('.rmp-go');
    press('.rmp-md');
    expect($('.rmp-caltitle').textContent).toBe('2026 年 6 月');
    expect($('[data-action="pick-day"][data-value="16"]').disabled).toBe(true);
    expect($('[data-action="cal-prev"]').disabled).toBe(true);
    press('[data-action="cal-next"]');
    $('[data-action="pick-day"][data-value="3"]').click();
    expect($('.rmp-md').textContent).toBe('7/3');
    expect($('.rmp-caltitle').textContent).toBe('2026 年 7 月');
    // Pressing the open picker's button closes it; a preset closes it too.
    press('.rmp-md');
    expect($('.rmp-picker').hidden).toBe(true);
    press('.rmp-y');
    press('.rmp-quick[data-index="2"]');
    expect([$('.rmp-picker').hidden, $('.rmp-md').textContent, $('.rmp-hm').textContent]).toEqual([true, '6/17', '18:00']);
  });

  it('steps back with Escape: picker, then stage, then closed', () => {
    build();
    capsule.open();
    $('.rmp-input').value = 'x';
    press('.rmp-go');
    press('.rmp-hm');
    key('Escape');
    expect([capsule.isOpen, capsule.stage, $('.rmp-picker').hidden]).toEqual([true, 3, true]);
    key('Escape');
    expect([capsule.isOpen, capsule.stage]).toEqual([true, 1]);
    key('Escape');
    expect(capsule.isOpen).toBe(false);
  });

  it('ignores presses in the first 180 ms, keeps open on a left press on the stage, closes on any other outside press', () => {
    build();
    const canvas = $('#stage canvas');
    capsule.open();
    advance(100);
    pointer(canvas, 2);
    expect(capsule.isOpen).toBe(true);
    advance(100);
    pointer(canvas, 0);
    expect(capsule.isOpen).toBe(true);
    $('.rmp-input').value = 'x';
    press('.rmp-go');
    press('.rmp-y');
    pointer($('.rmp-cap'), 0); // inside, away from the picker and the time buttons
    expect([capsule.isOpen, $('.rmp-picker').hidden]).toEqual([true, true]);
    pointer(canvas, 2);
    expect(capsule.isOpen).toBe(false);
  });

  it('ticks: overdue at start is missed, due ones fire in order, an outside list replaces ours without firing', () => {
    const item = (id, at, status = 'pending') => ({ id, text: id, at, status });
    localStorage.setItem(REMINDERS_KEY, JSON.stringify([item('old', START - 5000), item('a', START + 1500), item('b', START + 1500)]));
    build();
    expect(stored().map((r) => r.status)).toEqual(['missed', 'pending', 'pending']);
    advance(2000);
    expect(fired).toEqual(['a', 'b']);
    expect(stored().map((r) => r.status)).toEqual(['missed', 'done', 'done']);

    capsule.open();
    press('.rmp-lead');
    expect(capsule.stage).toBe(2);
    capsule.replaceFromExternal({ not: 'a list' });
    expect(stored()).toHaveLength(3);
    capsule.replaceFromExternal([item('late', clock - 1000), item('soon', clock + 60_000), { id: 'bad' }]);
    advance(1000);
    expect(fired).toEqual(['a', 'b']);
    expect(stored().map((r) => [r.id, r.status])).toEqual([['late', 'missed'], ['soon', 'pending']]);
    const rows = [...document.querySelectorAll('.rmp-rows .rmp-row')].map((r) => r.className);
    expect(rows).toEqual(['rmp-row is-pending', 'rmp-row is-missed', 'rmp-row is-blank', 'rmp-row is-blank']);
  });

  it('keeps a 10,000-item history cheap: only the rows near the view are in the page', () => {
    const items = Array.from({ length: 10_000 }, (_, i) => ({ id: `r${i}`, text: `第${i}条`, at: START + (i + 1) * 60_000, status: 'pending' }));
    localStorage.setItem(REMINDERS_KEY, JSON.stringify(items));
    build();
    capsule.open();
    press('.rmp-lead');
    const rows = document.querySelectorAll('.rmp-rows .rmp-row');
    expect(rows.length).toBeLessThan(20);
    expect(rows[0].querySelector('.rmp-text').textContent).toBe('第0条');
    expect($('.rmp-rows').style.height).toBe(`${10_000 * 44 - 8}px`);
  });
});
