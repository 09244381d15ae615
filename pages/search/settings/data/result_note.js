// The note a committed restore leaves for the reloaded page: shown once, then gone.
export const RESULT_NOTE_KEY = 'lumo.backup.result';
export const RESTORED_PREFIX = '恢复完成。恢复前备份保存在：';

export function storeResultNote(session, text) {
  try {
    session.setItem(RESULT_NOTE_KEY, text);
  } catch (error) {
    console.warn('[settings] keeping the restore note failed', error);
  }
}

/** The note left before the reload, removed as it is read; null when there is none. */
export function takeResultNote(session) {
  try {
    const text = session.getItem(RESULT_NOTE_KEY);
    if (text !== null) session.removeItem(RESULT_NOTE_KEY);
    return text;
  } catch (error) {
    console.warn('[settings] reading the restore note failed', error);
    return null;
  }
}
