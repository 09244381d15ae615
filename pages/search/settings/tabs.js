// The tab column of the settings view and the bodies it switches between.
export const TABS = [
  ['general', '⚙ 通用'],
  ['companion', '🤝 陪伴'],
  ['affinity', '♡ 亲密度'],
  ['characters', '♧ 角色'],
  ['accessories', '♢ 配饰'],
  ['search', '⌕ 搜索'],
  ['reminders', '◷ 提醒'],
  ['data', '▣ 数据'],
  ['about', 'ⓘ 关于'],
];
// Hidden until the core says accessory editing is on.
const HIDDEN_AT_LOAD = new Set(['accessories']);

/** The view's markup; `bodies` maps a tab key to its body's inner markup. */
export function settingsHtml(bodies) {
  return `
  <header class="settings-top">
    <button id="settings-back" type="button" aria-label="返回搜索">←</button>
    <h1>设置</h1>
    <span class="settings-brand">Lumo 设置</span>
  </header>
  <div class="settings-main">
    <nav class="settings-tabs" aria-label="设置分类">
      ${TABS.map(([key, label]) => `<button type="button" class="setting-tab${key === 'general' ? ' active' : ''}" data-setting="${key}"${HIDDEN_AT_LOAD.has(key) ? ' hidden' : ''}>${label}</button>`).join('\n      ')}
    </nav>
    <div class="settings-bodies">
      ${TABS.map(([key]) => `<section class="setting-body" data-setting-body="${key}"${key === 'general' ? '' : ' hidden'}>${bodies[key] ?? ''}</section>`).join('\n      ')}
    </div>
  </div>`;
}

export class TabColumn {
  /** @param {{root: HTMLElement, onSelect: (key: string) => void}} deps */
  constructor({ root, onSelect }) {
    this.root = root;
    this.active = 'general';
    this.onClick = (e) => {
      const tab = e.target.closest?.('.setting-tab');
      if (tab) {
        this.select(tab.dataset.setting);
        onSelect(tab.dataset.setting);
      }
    };
    root.querySelector('.settings-tabs').addEventListener('click', this.onClick);
  }

  select(key) {
    this.active = key;
    for (const tab of this.root.querySelectorAll('.setting-tab')) {
      tab.classList.toggle('active', tab.dataset.setting === key);
    }
    for (const body of this.root.querySelectorAll('.setting-body')) {
      body.hidden = body.dataset.settingBody !== key;
    }
  }

  /** Shows a tab hidden at load. */
  reveal(key) {
    const tab = this.root.querySelector(`.setting-tab[data-setting="${key}"]`);
    if (tab) tab.hidden = false;
  }

  /** Takes a tab and its body off the page. */
  remove(key) {
    this.root.querySelector(`.setting-tab[data-setting="${key}"]`)?.remove();
    this.root.querySelector(`.setting-body[data-setting-body="${key}"]`)?.remove();
    if (this.active === key) this.select('general');
  }

  body(key) {
    return this.root.querySelector(`.setting-body[data-setting-body="${key}"]`);
  }

  dispose() {
    this.root.querySelector('.settings-tabs')?.removeEventListener('click', this.onClick);
  }
}
