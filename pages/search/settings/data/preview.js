// Preview: the size check made before the file is read, the core's preview, the
// refusal while a companion session is unfinished, and the summary the dialog shows.

export const MAX_BACKUP_BYTES = 33_554_432;
export const TOO_LARGE_TEXT = '备份超过 32 MB 限制';
export const SESSION_OPEN_TEXT = '请先结束当前陪伴（包括暂停的陪伴），再恢复备份';

const SECTION_LABELS = { prefs: '偏好设置', reminders: '提醒', favorites: '常用项目' };

/** The dialog's summary of a preview answer; `formatTime` turns epoch ms into local text. */
export function summaryText(preview, formatTime) {
  if (preview.legacy) {
    const labels = (preview.sections ?? []).map((s) => SECTION_LABELS[s] ?? s);
    return `旧版备份：恢复${labels.join('、')}。现有陪伴与亲密度保持不变。`;
  }
  return [
    `导出时间：${formatTime(preview.exportedAt)}`,
    `档案：${preview.profileId}`,
    `陪伴记录：${preview.historyCount} 条`,
    `累计亲密度：${preview.totalAffinity} 点`,
    `未结束会话：${preview.hasSession ? '有，恢复后等待选择继续或结束，不计入离线时间' : '无'}`,
  ].join('\n');
}

/** The zh-CN date-and-time form of an epoch-ms instant. */
export function localTime(ms) {
  return new Date(ms).toLocaleString('zh-CN');
}

/**
 * Checks and reads the chosen file and asks the core for its preview.
 * Resolves with the pending restore {content, preview}; throws the failure.
 */
export async function previewFile(file, invoke, previewCommand) {
  if (file.size > MAX_BACKUP_BYTES) throw new Error(TOO_LARGE_TEXT);
  const content = await file.text();
  const preview = await invoke(previewCommand, { content });
  if (preview?.currentHasSession) throw new Error(SESSION_OPEN_TEXT);
  return { content, preview };
}
