import { describe, expect, it } from 'vitest';
import { localInputValue, parseLocalDateTime, reminderFromDialog, reminderRowsHtml } from './reminder_items.js';

const NOW = new Date(2026, 4, 10, 9, 30, 15).getTime();

describe('the add dialog', () => {
  it.each([
    ['empty text', { text: '', time: '2026-05-10T10:30' }, { focus: 'text' }],
    ['blank text', { text: '   ', time: '2026-05-10T10:30' }, { focus: 'text' }],
    ['no time', { text: '喝水', time: '' }, { focus: 'time' }],
    ['not a date', { text: '喝水', time: '2026-02-30T10:00' }, { focus: 'time' }],
    ['a minute in the past', { text: '喝水', time: '2026-05-10T09:29' }, { focus: 'time' }],
    ['this very minute (already past its start)', { text: '喝水', time: '2026-05-10T09:30' }, { focus: 'time' }],
  ])('%s moves the focus', (_, fields, want) => {
    expect(reminderFromDialog(fields, NOW)).toEqual(want);
  });

  it('makes a pending item from trimmed text and the local time', () => {
    expect(reminderFromDialog({ text: '  起来活动一下 ', time: '2026-05-10T10:31' }, NOW)).toEqual({
      item: { id: `r${NOW}`, text: '起来活动一下', at: new Date(2026, 4, 10, 10, 31).getTime(), status: 'pending' },
    });
  });

  it('round-trips the input value it presets', () => {
    const at = new Date(2026, 11, 31, 23, 5).getTime();
    expect(localInputValue(at)).toBe('2026-12-31T23:05');
    expect(parseLocalDateTime(localInputValue(at))).toBe(at);
  });
});

describe('the list', () => {
  it('escapes what it shows and says when there is nothing', () => {
    expect(reminderRowsHtml([])).toContain('暂无提醒');
    const html = reminderRowsHtml([{ id: 'r1"x', text: '<b>hi</b>', at: NOW, status: 'fired' }]);
    expect(html).toContain('&lt;b&gt;hi&lt;/b&gt;');
    expect(html).toContain('data-id="r1&quot;x"');
    expect(html).toContain(' · fired');
  });
});
