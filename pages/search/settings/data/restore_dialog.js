// The restore preview dialog: the summary of the chosen file, and the commit that
// replaces the local data with it (refused by the core when the file or the local
// archive changed since the preview).
import { failureText } from './failure_text.js';

export const RESTORE_DIALOG_HTML = `
  <dialog class="backup-dialog" id="backup-dialog" aria-labelledby="backup-dialog-title">
    <h3 id="backup-dialog-title">恢复备份预览</h3>
    <p class="backup-summary" id="backup-summary"></p>
    <p class="backup-warning">确认后会替换对应的本地数据；备份之后的本地进度不会合并。恢复前会另存一份备份。</p>
    <p class="backup-error" id="backup-error" role="alert"></p>
    <footer>
      <button type="button" id="backup-cancel" class="setting-button">取消</button>
      <button type="button" id="backup-confirm" class="setting-button primary">确认恢复</button>
    </footer>
  </dialog>`;

export const COMMITTING_TEXT = '正在保存恢复前备份并提交…';
export const NOT_COMMITTED_PREFIX = '恢复未完成：';
export const NOT_COMMITTED_SUFFIX = '。如窗口意外中断，重新启动会检查并继续恢复。';
export const RESTART_TO_FINISH_TEXT = '存档已提交，请重新启动 Lumo 完成设置恢复。';

export class RestoreDialog {
  /** @param {{root: HTMLElement, onCancel: () => void, onConfirm: () => void, busy: () => boolean}} deps */
  constructor({ root, onCancel, onConfirm, busy }) {
    this.element = root.querySelector('#backup-dialog');
    this.summary = root.querySelector('#backup-summary');
    this.error = root.querySelector('#backup-error');
    this.cancelButton = root.querySelector('#backup-cancel');
    this.confirmButton = root.querySelector('#backup-confirm');
    this.onClick = (e) => {
      if (e.target.closest?.('#backup-cancel')) onCancel();
      else if (e.target.closest?.('#backup-confirm')) onConfirm();
    };
    // The dialog's own close request (Escape, when it reaches the dialog): refused while
    // a commit runs, otherwise it cancels like the button.
    this.onCancelRequest = (e) => {
      e.preventDefault();
      if (!busy()) onCancel();
    };
    this.element.addEventListener('click', this.onClick);
    this.element.addEventListener('cancel', this.onCancelRequest);
  }

  get isOpen() {
    return this.element.open;
  }

  open(summary) {
    this.summary.textContent = summary;
    this.setError('');
    if (this.element.open) return;
    if (typeof this.element.showModal === 'function') this.element.showModal();
    else this.element.setAttribute('open', '');
  }

  close() {
    if (!this.element.open) return;
    if (typeof this.element.close === 'function') this.element.close();
    else this.element.removeAttribute('open');
  }

  setError(text) {
    this.error.textContent = text;
    this.error.hidden = text === '';
  }

  setBusy(on) {
    this.cancelButton.disabled = on;
    this.confirmButton.disabled = on;
  }

  dispose() {
    this.element.removeEventListener('click', this.onClick);
    this.element.removeEventListener('cancel', this.onCancelRequest);
    this.close();
  }
}

/**
 * Commits a previewed restore. `beforeAnnounce(path)` runs between the commit and the
 * event that reloads the pages. Resolves with what happened: {committed: true, path,
 * announced} or {committed: false, error}, where error is the dialog's text.
 */
export async function commitRestore({
  pending, snapshot, invoke, emit, importCommand, restoredEvent, beforeAnnounce = () => {},
}) {
  let path;
  try {
    const currentUi = await snapshot();
    path = await invoke(importCommand, {
      content: pending.content,
      expectedDigest: pending.preview.digest,
      expectedRevision: pending.preview.revision,
      currentUi,
    });
  } catch (error) {
    return { committed: false, error: NOT_COMMITTED_PREFIX + failureText(error) + NOT_COMMITTED_SUFFIX };
  }
  beforeAnnounce(path);
  try {
    await emit(restoredEvent, null);
    return { committed: true, path, announced: true };
  } catch (error) {
    console.warn('[settings] announcing the restore failed', error);
    return { committed: true, path, announced: false };
  }
}
