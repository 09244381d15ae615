// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { DATA_HTML, DataBody, TEXT } from './data_body.js';
import { backupFileName } from './export.js';
import { MAX_BACKUP_BYTES, previewFile, SESSION_OPEN_TEXT, summaryText, TOO_LARGE_TEXT } from './preview.js';
import { RESULT_NOTE_KEY } from './result_note.js';

const FULL = {
  legacy: false, exportedAt: 1767323045678, profileId: 'p-1', historyCount: 3, totalAffinity: 12,
  hasSession: false, currentHasSession: false, sections: ['favorites', 'prefs', 'reminders'], digest: 'd1', revision: 7,
};

describe('pure pieces', () => {
  it.each([
    ['2026-01-02T03:04:05.678Z', 'lumo-backup-2026-01-02T03-04-05-678Z.json'],
    ['1999-12-31T23:59:59.000Z', 'lumo-backup-1999-12-31T23-59-59-000Z.json'],
  ])('names the download for %s', (iso, name) => {
    expect(backupFileName(new Date(iso))).toBe(name);
  });

  it.each([
    ['legacy, one section', { legacy: true, sections: ['reminders'] }, '旧版备份：恢复提醒。现有陪伴与亲密度保持不变。'],
    ['legacy, all sections', { legacy: true, sections: ['favorites', 'prefs', 'reminders'] },
      '旧版备份：恢复常用项目、偏好设置、提醒。现有陪伴与亲密度保持不变。'],
    ['full, no session', FULL,
      '导出时间：T1767323045678\n档案：p-1\n陪伴记录：3 条\n累计亲密度：12 点\n未结束会话：无'],
    ['full, with a session', { ...FULL, hasSession: true, historyCount: 0, totalAffinity: 0 },
      '导出时间：T1767323045678\n档案：p-1\n陪伴记录：0 条\n累计亲密度：0 点\n未结束会话：有，恢复后等待选择继续或结束，不计入离线时间'],
  ])('summarises a %s preview', (_, preview, text) => {
    expect(summaryText(preview, (ms) => `T${ms}`)).toBe(text);
  });

  it.each([
    ['over the limit: refused unread, the core not asked', MAX_BACKUP_BYTES + 1, FULL, `Error: ${TOO_LARGE_TEXT}`, 0],
    ['at the limit: previewed', MAX_BACKUP_BYTES, FULL, null, 1],
    ['an unfinished local session: refused after the preview', 10, { ...FULL, currentHasSession: true }, `Error: ${SESSION_OPEN_TEXT}`, 1],
  ])('pre-checks a file %s', async (_, size, answer, error, calls) => {
    const file = { size, text: vi.fn(async () => '{}') };
    const invoke = vi.fn(async () => answer);
    const run = previewFile(file, invoke, COMMANDS.backupPreview);
    if (error) await expect(run).rejects.toThrow(error.slice('Error: '.length));
    else await expect(run).resolves.toEqual({ content: '{}', preview: answer });
    expect(invoke).toHaveBeenCalledTimes(calls);
    expect(file.text).toHaveBeenCalledTimes(calls);
  });
});

describe('the data body', () => {
  let root;
  let body;
  let core;
  let emitted;
  let deps;

  function make(overrides = {}) {
    document.body.innerHTML = '<section id="data"></section>';
    root = document.getElementById('data');
    root.innerHTML = DATA_HTML;
    emitted = [];
    core = { [COMMANDS.backupExport]: '{"bundle":1}', [COMMANDS.backupPreview]: FULL, [COMMANDS.backupImport]: '/a/before-restore-1.json' };
    deps = {
      root,
      invoke: vi.fn(async (command) => {
        const v = core[command];
        if (v instanceof Error) throw v.message;
        return v;
      }),
      emit: vi.fn(async (event, payload) => { emitted.push([event, payload]); }),
      storage: localStorage, session: sessionStorage,
      onCleared: vi.fn(), reload: vi.fn(), snapshot: vi.fn(async () => ({ prefs: {}, reminders: [], favorites: [] })),
      download: vi.fn(), now: () => Date.parse('2026-01-02T03:04:05.678Z'),
      ...overrides,
    };
    body = new DataBody(deps);
    return body;
  }

  const status = () => root.querySelector('.data-status').textContent;
  const dialog = () => root.querySelector('.backup-dialog');
  const errorLine = () => root.querySelector('#backup-error').textContent;
  const file = (text = '{"x":1}') => ({ size: text.length, text: async () => text });

  beforeEach(() => {
    localStorage.clear();
    sessionStorage.clear();
  });

  it('exports the snapshot through the core as a named download', async () => {
    make();
    await body.exportBackup();
    expect(deps.invoke).toHaveBeenCalledWith(COMMANDS.backupExport, { ui: { prefs: {}, reminders: [], favorites: [] } });
    expect(deps.download).toHaveBeenCalledWith('{"bundle":1}', 'lumo-backup-2026-01-02T03-04-05-678Z.json');
    expect(status()).toBe(TEXT.exported);
    expect(root.querySelector('#backup-export').disabled).toBe(false);
  });

  it('shows why an export failed, core text as it is and page errors with their type', async () => {
    make();
    core[COMMANDS.backupExport] = new Error('备份恢复尚未完成，请重新加载窗口以继续恢复');
    await body.exportBackup();
    expect(status()).toBe('导出失败：备份恢复尚未完成，请重新加载窗口以继续恢复');
    deps.snapshot.mockRejectedValueOnce(new SyntaxError('bad stored JSON'));
    await body.exportBackup();
    expect(status()).toBe('导出失败：SyntaxError: bad stored JSON');
    expect(deps.download).not.toHaveBeenCalled();
  });

  it('ignores a second action while one runs', async () => {
    make();
    let release;
    deps.snapshot.mockImplementationOnce(() => new Promise((r) => { release = r; }));
    const first = body.exportBackup();
    expect(status()).toBe(TEXT.exporting);
    expect(root.querySelector('#backup-import').disabled).toBe(true);
    await body.preview(file());
    await body.exportBackup();
    release({ prefs: {}, reminders: [], favorites: [] });
    await first;
    expect(deps.invoke.mock.calls.map(([c]) => c)).toEqual([COMMANDS.backupExport]);
  });

  it('previews, commits with the preview digest and revision, leaves the note and reloads', async () => {
    make();
    await body.preview(file('{"backup":true}'));
    expect(dialog().open).toBe(true);
    expect(status()).toBe('');
    expect(root.querySelector('#backup-summary').textContent).toContain('陪伴记录：3 条');

    const current = { prefs: { a: 1 }, reminders: [], favorites: [] };
    deps.snapshot.mockResolvedValueOnce(current);
    // The event reloads this page too: the note must be kept before it goes out.
    deps.emit.mockImplementationOnce(async (event) => {
      expect(sessionStorage.getItem(RESULT_NOTE_KEY)).toBe('恢复完成。恢复前备份保存在：/a/before-restore-1.json');
      emitted.push([event, null]);
    });
    await body.confirm();
    expect(deps.invoke).toHaveBeenLastCalledWith(COMMANDS.backupImport, {
      content: '{"backup":true}', expectedDigest: 'd1', expectedRevision: 7, currentUi: current,
    });
    expect(emitted).toEqual([[EVENTS.backupRestored, null]]);
    expect(deps.reload).toHaveBeenCalledTimes(1);
    expect(root.querySelector('#backup-cancel').disabled).toBe(true);

    // The reloaded page shows the note once.
    make();
    expect(status()).toBe('恢复完成。恢复前备份保存在：/a/before-restore-1.json');
    make();
    expect(status()).toBe('');
  });

  it('keeps the dialog open with the core refusal when the commit fails', async () => {
    make();
    await body.preview(file());
    core[COMMANDS.backupImport] = new Error('本地数据已变化，请重新选择文件并确认');
    await body.confirm();
    expect(dialog().open).toBe(true);
    expect(errorLine()).toBe('恢复未完成：本地数据已变化，请重新选择文件并确认。如窗口意外中断，重新启动会检查并继续恢复。');
    expect(root.querySelector('#backup-confirm').disabled).toBe(false);
    expect(deps.reload).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(RESULT_NOTE_KEY)).toBeNull();

    // Cancel forgets the file: confirming afterwards does nothing.
    root.querySelector('#backup-cancel').click();
    expect(dialog().open).toBe(false);
    await body.confirm();
    expect(deps.invoke.mock.calls.filter(([c]) => c === COMMANDS.backupImport)).toHaveLength(1);
  });

  it('asks for a restart when the commit went through but the pages could not be told', async () => {
    make();
    await body.preview(file());
    deps.emit.mockRejectedValueOnce('bus down');
    await body.confirm();
    expect(errorLine()).toBe('存档已提交，请重新启动 Lumo 完成设置恢复。');
    expect(deps.reload).toHaveBeenCalledTimes(1);
  });

  it('refuses a failed preview in the status line, without a dialog or a pending restore', async () => {
    make();
    core[COMMANDS.backupPreview] = new Error('文件不是有效 JSON');
    await body.preview(file('nope'));
    expect(status()).toBe('无法恢复：文件不是有效 JSON');
    expect(dialog().open).toBe(false);
    await body.confirm();
    expect(deps.invoke.mock.calls.map(([c]) => c)).toEqual([COMMANDS.backupPreview]);
  });

  it('clears the three page keys after the question, tells the pet page and leaves the rest', async () => {
    make();
    for (const key of ['lumo.reminders.v1', 'lumo.search.favorites.v1', 'lumo.prefs.v1', 'lumo.character.v1']) {
      localStorage.setItem(key, '[]');
    }
    root.querySelector('#clear-local-data').click();
    expect(root.querySelector('#clear-dialog').open).toBe(true);
    root.querySelector('#clear-cancel').click();
    expect(localStorage.getItem('lumo.prefs.v1')).toBe('[]');

    root.querySelector('#clear-local-data').click();
    root.querySelector('#clear-confirm').click();
    expect(Object.keys({ ...localStorage })).toEqual(['lumo.character.v1']);
    await Promise.resolve();
    expect(emitted).toEqual([[EVENTS.remindersChanged, []]]);
    expect(deps.onCleared).toHaveBeenCalledTimes(1);
  });
});
