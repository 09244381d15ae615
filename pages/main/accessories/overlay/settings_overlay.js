// The pet page's own settings panel, docked at the window's left: a title bar that
// drags the window, a tab rail, and the accessories and general tabs. It is a tool for
// accessory editing: nothing in the shipped configuration opens it.
import './overlay.css';
import { AccessoriesTab } from './accessories_tab.js';
import { GeneralTab } from './general_tab.js';
import { isSlotKey } from '../slots.js';

const TABS = [['general', '通用'], ['accessories', '配饰'], ['timer', '计时'], ['reminders', '提醒'], ['data', '数据']];
const PLANNED = { timer: '计时', reminders: '提醒', data: '数据' };

const MARKUP = `
  <header class="ov-bar">
    <div class="ov-title"><strong>设置</strong><span>改动即时生效 · 存在本机</span></div>
    <button type="button" class="ov-close" aria-label="关闭">×</button>
  </header>
  <nav class="ov-rail" aria-label="设置分类">
    ${TABS.map(([key, label]) => `<button type="button" class="ov-tab" data-ov-tab="${key}">${label}</button>`).join('')}
  </nav>
  <div class="ov-body">
    ${TABS.map(([key]) => `<section class="ov-page" data-ov-page="${key}" hidden>${PLANNED[key]
    ? `<h3 class="ov-group">${PLANNED[key]} <span class="ov-badge">规划中</span></h3>` : ''}</section>`).join('')}
  </div>`;

export class SettingsOverlay {
  /**
   * @param {{
   *   accessories: object, running: () => object|null, lock: object, editing: () => boolean,
   *   thumbnails: object, invoke: Function, interaction: object|null, doc?: Document, win?: Window,
   * }} deps `interaction` is the window interaction (null outside the desktop app)
   */
  constructor({ accessories, running, lock, editing, thumbnails, invoke, interaction, doc = document, win = window }) {
    Object.assign(this, { accessories, lock, interaction, doc, win });
    this.release = null;
    this.active = 'accessories';
    const el = doc.createElement('aside');
    el.className = 'settings-overlay';
    el.hidden = true;
    el.innerHTML = MARKUP;
    doc.body.append(el);
    this.el = el;
    this.tab = new AccessoriesTab({
      root: el.querySelector('[data-ov-page="accessories"]'), accessories, running, editing, thumbnails,
      onBench: (id) => { this.close(); accessories.openBench(id, 'edit'); },
    });
    const prefs = interaction?.ops?.available === false ? null : interaction?.prefs ?? null;
    this.general = new GeneralTab({ root: el.querySelector('[data-ov-page="general"]'), prefs, invoke });

    this.onClick = (e) => {
      const tab = e.target.closest?.('[data-ov-tab]');
      if (tab) this.showTab(tab.dataset.ovTab);
      else if (e.target.closest?.('.ov-close')) this.close();
    };
    // The page underneath never sees a press, click or right-click made on the panel.
    this.stop = (e) => e.stopPropagation();
    this.onBarDown = (e) => {
      if (!e.target.closest?.('.ov-close')) interaction?.press.beginFromPanel(e);
    };
    // While the panel is up, a right-click anywhere opens no radial.
    this.onContextMenu = (e) => {
      if (!this.isOpen) return;
      e.preventDefault();
      e.stopPropagation();
    };
    this.onKey = (e) => { if (this.isOpen && e.key === 'Escape') this.close(); };
    el.addEventListener('click', this.onClick);
    el.querySelector('.ov-bar').addEventListener('pointerdown', this.onBarDown);
    for (const type of ['pointerdown', 'mousedown', 'click', 'wheel']) el.addEventListener(type, this.stop);
    win.addEventListener('contextmenu', this.onContextMenu, true);
    doc.addEventListener('keydown', this.onKey);
  }

  get isOpen() {
    return !this.el.hidden;
  }

  get currentSlot() {
    return this.accessories.currentSlot;
  }

  showTab(key) {
    this.active = key;
    for (const button of this.el.querySelectorAll('[data-ov-tab]')) button.classList.toggle('active', button.dataset.ovTab === key);
    for (const page of this.el.querySelectorAll('[data-ov-page]')) page.hidden = page.dataset.ovPage !== key;
    if (key === 'accessories') this.tab.refresh();
    if (key === 'general') this.general.refresh();
  }

  /** Opens on the accessories tab; the window takes input while it is up. */
  async open() {
    if (!this.isOpen) this.release = this.lock.hold('settings-overlay');
    this.el.hidden = false;
    this.showTab('accessories');
    const prefs = this.interaction?.prefs;
    if (prefs) {
      prefs.autostart = await prefs.readAutostart();
      if (this.active === 'general') this.general.refresh();
    }
  }

  close() {
    if (!this.isOpen) return;
    this.el.hidden = true;
    this.release?.();
    this.release = null;
    this.interaction?.prefs.applyClickThrough();
  }

  /**
   * The developer's way in: the page's address asks for the panel with `accOverlay`
   * (its value, when a slot key, picks the slot); honoured only with accessory editing on.
   */
  openFromSwitch(search, editing) {
    const params = new URLSearchParams(search);
    if (!editing || !params.has('accOverlay')) return false;
    const slot = params.get('accOverlay');
    if (isSlotKey(slot)) this.accessories.currentSlot = slot;
    this.open();
    return true;
  }

  toggle() {
    if (this.isOpen) this.close();
    else this.open();
  }

  showSlot(slot) {
    this.tab.showSlot(slot);
  }

  select(id) {
    this.tab.select(id);
  }

  refresh() {
    if (this.isOpen && this.active === 'accessories') this.tab.refresh();
  }

  dispose() {
    this.close();
    this.tab.dispose();
    this.general.dispose();
    this.win.removeEventListener('contextmenu', this.onContextMenu, true);
    this.doc.removeEventListener('keydown', this.onKey);
    this.el.remove();
  }
}
