// The settings overlay's accessories tab: a chip per slot, the cards of the current
// slot with their pictures, the add tile, and the detail of the selected card (size,
// fine-tune, enable, remove). It acts on the running character's mounted props.
import { escapeHtml } from '../../../shared/escape.js';
import { showToast } from '../../menus/toast.js';
import { SLOTS, slotInfo } from '../slots.js';

export const EMPTY_SLOT = '这个挂点下还没有配饰。点上面的「添加配饰」，挑一个 .glb 文件即可。';
export const BENCH_NOTE = '「微调」会收起本面板，画面上出现可拖动的准星 —— 摆正后点「完成」。';

const cardState = (spec) => (spec.enabled !== false ? `${slotInfo(spec.slot).label} · 已启用` : '已停用');
const percent = (ratio) => Math.round(ratio * 1000) / 10;

/** The tab's markup for the mounted `items` with `slot` current and `selected` chosen. */
export function accessoriesTabHtml({ items, slot, selected, editing, picture }) {
  const count = items.length ? `已装 ${items.length} 件` : '还没有配饰';
  const chips = SLOTS.map((s) => `<button type="button" class="ov-chip${s.key === slot ? ' active' : ''}" data-ov-slot="${s.key}" title="${escapeHtml(s.hint)}">${s.label}</button>`).join('');
  const shown = items.filter((item) => (item.spec.slot ?? 'head') === slot);
  const current = shown.find((item) => item.spec.id === selected) ?? shown[0] ?? null;
  const cards = shown.map((item) => {
    const { spec } = item;
    const url = picture(item);
    const pic = url ? `<img src="${escapeHtml(url)}" alt="">` : '<span class="ov-card-icon" aria-hidden="true">◇</span>';
    return `<button type="button" class="ov-card${item === current ? ' selected' : ''}${spec.enabled === false ? ' off' : ''}" data-ov-card="${escapeHtml(spec.id)}">
      ${pic}<strong>${escapeHtml(spec.name || '未命名')}</strong><span class="ov-card-state">${escapeHtml(cardState(spec))}</span></button>`;
  }).join('');
  const add = '<button type="button" class="ov-card ov-add" data-ov-add><span class="ov-card-icon" aria-hidden="true">＋</span><strong>添加配饰（选一个 .glb）</strong></button>';
  return `
    <p class="ov-count">${count}</p>
    <div class="ov-chips">${chips}</div>
    <div class="ov-grid">${cards}${add}</div>
    ${current ? detailHtml(current, editing) : `<p class="ov-empty">${EMPTY_SLOT}</p>`}
    <input type="file" class="ov-file" accept=".glb,.gltf,model/gltf-binary,model/gltf+json" hidden>`;
}

function detailHtml({ spec }, editing) {
  const on = spec.enabled !== false;
  const size = editing ? `
      <label class="ov-size">大小 <input type="range" min="1" max="120" step="0.5" value="${percent(spec.widthRatio)}" data-ov-size>
        <output>${percent(spec.widthRatio)}%</output></label>` : '';
  return `
    <section class="ov-detail" data-ov-detail="${escapeHtml(spec.id)}">
      <strong>${escapeHtml(spec.name || '未命名')}</strong>
      <span class="ov-where">挂在 ${slotInfo(spec.slot).label} · 骨骼 ${escapeHtml(spec.bone ?? '—')}</span>${size}
      <div class="ov-actions">
        ${editing ? '<button type="button" class="ov-button" data-ov-act="bench">微调位置与角度</button>' : ''}
        <button type="button" class="ov-button" data-ov-act="toggle">${on ? '停用' : '启用'}</button>
        <button type="button" class="ov-button danger" data-ov-act="remove">移除</button>
      </div>
      ${editing ? `<p class="ov-note">${BENCH_NOTE}</p>` : ''}
    </section>`;
}

export class AccessoriesTab {
  /**
   * @param {{
   *   root: HTMLElement, accessories: object, running: () => object|null, editing: () => boolean,
   *   thumbnails: {thumbnail: Function, forget: Function}, onBench: (id: string) => void,
   * }} deps `accessories` is the accessories room (current slot, save, import, state)
   */
  constructor({ root, accessories, running, editing, thumbnails, onBench }) {
    Object.assign(this, { root, accessories, running, editing, thumbnails, onBench });
    this.selected = null;
    this.onClick = (e) => {
      const chip = e.target.closest?.('[data-ov-slot]');
      const card = e.target.closest?.('[data-ov-card]');
      const act = e.target.closest?.('[data-ov-act]');
      if (chip) this.showSlot(chip.dataset.ovSlot);
      else if (card) this.select(card.dataset.ovCard);
      else if (e.target.closest?.('[data-ov-add]')) this.root.querySelector('.ov-file').click();
      else if (act) this.act(act.dataset.ovAct);
    };
    this.onInput = (e) => { if (e.target.matches?.('[data-ov-size]')) this.resize(Number(e.target.value), false); };
    this.onChange = (e) => {
      if (e.target.matches?.('[data-ov-size]')) this.resize(Number(e.target.value), true);
      if (e.target.matches?.('.ov-file')) {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) this.importFile(file);
      }
    };
    root.addEventListener('click', this.onClick);
    root.addEventListener('input', this.onInput);
    root.addEventListener('change', this.onChange);
  }

  get manager() {
    return this.running()?.accessories ?? null;
  }

  get slot() {
    return this.accessories.currentSlot;
  }

  #selectedItem() {
    const id = this.root.querySelector('[data-ov-detail]')?.dataset.ovDetail;
    return id ? this.manager?.find(id) ?? null : null;
  }

  refresh() {
    const items = this.manager?.list() ?? [];
    this.root.innerHTML = accessoriesTabHtml({
      items, slot: this.slot, selected: this.selected, editing: this.editing(),
      picture: (item) => this.thumbnails.thumbnail(item.spec.id, item.prop, { scale: item.loadedScale, position: item.loadedPosition }),
    });
  }

  showSlot(key) {
    this.accessories.currentSlot = slotInfo(key).key;
    this.selected = null;
    this.refresh();
  }

  select(id) {
    const item = this.manager?.find(id);
    if (item) this.accessories.currentSlot = item.spec.slot ?? 'head';
    this.selected = id;
    this.refresh();
  }

  /** The size slider: live while it moves, kept once it is let go. */
  resize(value, done) {
    const item = this.#selectedItem();
    if (!item || !Number.isFinite(value)) return;
    const widthRatio = Math.max(0.005, value / 100);
    this.manager.place(item, { ...item.spec, widthRatio });
    const output = this.root.querySelector('.ov-size output');
    if (output) output.textContent = `${percent(widthRatio)}%`;
    if (done) this.accessories.save();
  }

  act(action) {
    const item = this.#selectedItem();
    if (!item) return;
    const { id } = item.spec;
    if (action === 'bench') { this.onBench(id); return; }
    if (action === 'toggle') {
      this.manager.setEnabled(id, item.spec.enabled === false);
    } else {
      this.manager.remove(id);
      this.thumbnails.forget(id);
      this.selected = null;
    }
    this.accessories.applyVisibility();
    const saved = this.accessories.save();
    if (action === 'remove' && saved) showToast('已移除该配饰');
    this.accessories.sendState();
    this.refresh();
  }

  async importFile(file) {
    try {
      const record = await this.accessories.importFile(file);
      this.selected = record.id;
      this.accessories.sendState();
    } catch (error) {
      console.error('[Lumo] 导入配饰失败', error);
      showToast(`导入失败：${error?.message ?? error}`);
    }
    this.refresh();
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
    this.root.removeEventListener('input', this.onInput);
    this.root.removeEventListener('change', this.onChange);
  }
}
