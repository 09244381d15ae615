// What the accessories body shows: the slot buttons, the rows of the chosen slot, and
// which answers from the pet page count as a state.
import { escapeHtml } from '../../../shared/escape.js';

/** The slot buttons in order; `scene` lists the props placed beside the pet (the stone, the work scene). */
export const BODY_SLOTS = Object.freeze([
  ['head', '头顶'], ['face', '面部'], ['hand', '手部'], ['back', '背部'], ['tail', '尾巴'], ['scene', '场景'],
]);

export const TEXT = Object.freeze({
  loading: '正在读取配饰…',
  failed: '配饰读取失败，请确认桌宠已启动。',
  reload: '重新读取',
  empty: '＋ 添加配饰（选一个 .glb）',
  enabled: '已启用',
  disabled: '已停用',
  disable: '停用',
  enable: '启用',
  edit: '微调',
  remove: '删除',
  importFailed: (message) => `导入失败：${message}`,
});

/** An `accessories-state` payload worth showing: {characterId, epoch, items: [...]}. */
export function isAccessoryState(payload) {
  return Boolean(payload) && typeof payload === 'object'
    && typeof payload.characterId === 'string' && Number.isInteger(payload.epoch)
    && Array.isArray(payload.items)
    && payload.items.every((item) => item && typeof item === 'object' && typeof item.id === 'string');
}

/** The rows of `slot`'s items (or the empty-slot offer); the fine-tune button only while editing is on. */
export function accessoryRowsHtml(items, slot, editing) {
  const rows = items.filter((item) => item.slot === slot);
  if (rows.length === 0) return `<button type="button" class="accessory-empty" data-acc-add>${TEXT.empty}</button>`;
  return rows.map((item) => {
    const id = escapeHtml(item.id);
    const on = item.enabled !== false;
    return `
    <div class="accessory-row${on ? '' : ' off'}" data-acc-id="${id}">
      <div class="setting-card-text">
        <strong>${escapeHtml(item.name)}</strong>
        <span>${escapeHtml(item.slotLabel)} · ${on ? TEXT.enabled : TEXT.disabled}</span>
      </div>
      <button type="button" class="setting-button" data-acc-act="toggle" data-id="${id}">${on ? TEXT.disable : TEXT.enable}</button>
      ${editing ? `<button type="button" class="setting-button" data-acc-act="edit" data-id="${id}">${TEXT.edit}</button>` : ''}
      <button type="button" class="setting-button danger" data-acc-act="remove" data-id="${id}">${TEXT.remove}</button>
    </div>`;
  }).join('');
}
