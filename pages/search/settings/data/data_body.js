// The data body: export a backup, preview and restore one, clear the page-kept data.
// One busy flag serialises export, preview and commit; the status line (or the
// dialog's error line during a commit) shows how each ended.
import './data.css';
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { uiSnapshot } from '../../../shared/restore_recovery.js';
import { ClearConfirm, CLEAR_CONFIRM_HTML, clearPageData, CLEARED_TEXT } from './clear_data.js';
import { backupFileName, offerDownload } from './export.js';
import { failureText } from './failure_text.js';
import { localTime, previewFile, summaryText } from './preview.js';
import {
  commitRestore, COMMITTING_TEXT, RESTART_TO_FINISH_TEXT, RESTORE_DIALOG_HTML, RestoreDialog,
} from './restore_dialog.js';
import { RESTORED_PREFIX, storeResultNote, takeResultNote } from './result_note.js';

export const DATA_HTML = `
  <h2>数据</h2>
  <p class="setting-lead">导入、导出和清理本地数据</p>
  <div class="data-actions">
    <button type="button" id="backup-export" class="setting-button">导出数据</button>
    <button type="button" id="backup-import" class="setting-button">导入数据</button>
    <input type="file" id="backup-file" accept="application/json" hidden />
  </div>
  <button type="button" id="clear-local-data" class="setting-danger">清空本地数据</button>`;

export const TEXT = Object.freeze({
  notice: '备份包含设置、提醒、常用项目、陪伴与亲密度完整存档。暂不包含角色选择、配饰配置及 GLB 等自定义资产。恢复将替换对应数据。',
  exporting: '正在生成完整备份…',
  exported: '备份已生成并请求下载，请确认文件已保存。',
  exportFailed: '导出失败：',
  checking: '正在校验备份…',
  cannotRestore: '无法恢复：',
});

export class DataBody {
  /**
   * @param {{
   *   root: HTMLElement, invoke: Function, emit: Function, storage: Storage, session: Storage,
   *   onCleared: () => void, reload?: () => void, snapshot?: () => Promise<object>,
   *   download?: (text: string, name: string) => void, now?: () => number,
   * }} deps
   */
  constructor(deps) {
    this.deps = deps;
    const { root } = deps;
    const doc = root.ownerDocument;
    this.root = root;
    this.snapshot = deps.snapshot ?? (() => uiSnapshot(deps.storage));
    this.download = deps.download ?? ((text, name) => offerDownload(doc, text, name));
    this.reload = deps.reload ?? (() => doc.defaultView.location.reload());
    this.now = deps.now ?? Date.now;
    this.busy = false;
    this.pending = null;

    const notice = doc.createElement('p');
    notice.className = 'data-notice';
    notice.textContent = TEXT.notice;
    this.status = doc.createElement('p');
    this.status.className = 'data-status';
    this.status.setAttribute('role', 'status');
    root.append(notice, this.status);
    root.insertAdjacentHTML('beforeend', RESTORE_DIALOG_HTML + CLEAR_CONFIRM_HTML);

    const $ = (id) => root.querySelector(`#${id}`);
    this.exportButton = $('backup-export');
    this.importButton = $('backup-import');
    this.fileInput = $('backup-file');
    this.dialog = new RestoreDialog({
      root, busy: () => this.busy, onCancel: () => this.cancel(), onConfirm: () => this.confirm(),
    });
    this.clearConfirm = new ClearConfirm({ root, onConfirm: () => this.clear() });

    this.onClick = (e) => {
      if (e.target.closest?.('#backup-export')) this.exportBackup();
      else if (e.target.closest?.('#backup-import')) this.chooseFile();
      else if (e.target.closest?.('#clear-local-data')) this.clearConfirm.ask();
    };
    // The desktop's file chooser takes the focus from the window, which would close it:
    // until the window has the focus again the view counts as busy switching.
    this.choosing = false;
    this.onFocus = () => { this.choosing = false; };
    this.onFile = () => {
      this.choosing = false;
      const file = this.fileInput.files?.[0] ?? null;
      // Cleared at once, so that choosing the same file again is a change too.
      this.fileInput.value = '';
      this.preview(file);
    };
    root.addEventListener('click', this.onClick);
    this.fileInput.addEventListener('change', this.onFile);
    doc.defaultView.addEventListener('focus', this.onFocus);

    const note = takeResultNote(deps.session);
    /** The page came back from a restore committed here: the note is on show. */
    this.showsRestoreNote = note !== null;
    if (note !== null) this.setStatus(note);
  }

  /** True while one of the body's dialogs is open. */
  get dialogOpen() {
    return this.dialog.isOpen || this.clearConfirm.isOpen;
  }

  /**
   * Escape while the view is shown. The restore dialog stays as it is (a commit may be
   * under way, and the view behind it stays too); the clearing question is dismissed.
   * True when the key was for this body.
   */
  escape() {
    if (this.clearConfirm.isOpen) {
      this.clearConfirm.close();
      return true;
    }
    return this.dialog.isOpen;
  }

  setStatus(text) {
    this.status.textContent = text;
  }

  #setBusy(on) {
    this.busy = on;
    this.exportButton.disabled = on;
    this.importButton.disabled = on;
    this.dialog.setBusy(on);
  }

  async exportBackup() {
    if (this.busy) return;
    this.#setBusy(true);
    this.setStatus(TEXT.exporting);
    try {
      const ui = await this.snapshot();
      const text = await this.deps.invoke(COMMANDS.backupExport, { ui });
      this.download(text, backupFileName(new Date(this.now())));
      this.setStatus(TEXT.exported);
    } catch (error) {
      this.setStatus(TEXT.exportFailed + failureText(error));
    } finally {
      this.#setBusy(false);
    }
  }

  chooseFile() {
    if (this.busy) return;
    this.fileInput.value = '';
    this.choosing = true;
    this.fileInput.click();
  }

  async preview(file) {
    if (this.busy || !file) return;
    this.#setBusy(true);
    this.pending = null;
    this.setStatus(TEXT.checking);
    try {
      const pending = await previewFile(file, this.deps.invoke, COMMANDS.backupPreview);
      this.pending = pending;
      this.setStatus('');
      // Idle before the dialog opens, so that it can put the focus on its first button.
      this.#setBusy(false);
      this.dialog.open(summaryText(pending.preview, localTime));
    } catch (error) {
      this.setStatus(TEXT.cannotRestore + failureText(error));
    } finally {
      this.#setBusy(false);
    }
  }

  async confirm() {
    if (!this.pending || this.busy) return;
    this.#setBusy(true);
    this.dialog.setError(COMMITTING_TEXT);
    const { invoke, emit, session } = this.deps;
    const outcome = await commitRestore({
      pending: this.pending, snapshot: this.snapshot, invoke, emit,
      importCommand: COMMANDS.backupImport, restoredEvent: EVENTS.backupRestored,
      beforeAnnounce: (path) => storeResultNote(session, RESTORED_PREFIX + path),
    });
    if (!outcome.committed) {
      this.dialog.setError(outcome.error);
      this.#setBusy(false);
      return;
    }
    // Busy until the page is gone: the reload finishes the restore for this page.
    if (!outcome.announced) this.dialog.setError(RESTART_TO_FINISH_TEXT);
    this.reload();
  }

  cancel() {
    if (this.busy) return;
    this.pending = null;
    this.dialog.close();
  }

  clear() {
    clearPageData(this.deps.storage);
    this.deps.emit(EVENTS.remindersChanged, [])
      .catch((error) => console.warn('[settings] reminder event failed', error));
    this.deps.onCleared();
    this.setStatus(CLEARED_TEXT);
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
    this.fileInput.removeEventListener('change', this.onFile);
    this.root.ownerDocument.defaultView.removeEventListener('focus', this.onFocus);
    this.dialog.dispose();
    this.clearConfirm.dispose();
  }
}
