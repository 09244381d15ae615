// The companionship body: its sub-tabs, the fixed list of companion projects, and
// the records panel (records/).
import { RecordsChart } from './records/chart.js';
import { RecordsView } from './records/records_view.js';

const PROJECTS = [
  ['🎬 看电影', '已解锁 · 阶段 1 UI', true],
  ['💼 一起工作', '已解锁 · 阶段 1 UI', true],
  ['🎮 一起玩游戏', '待解锁', false],
  ['🌙 一起睡觉', '待解锁', false],
];

export const COMPANION_HTML = `
  <h2>陪伴</h2>
  <p class="setting-lead">记录我们一起度过的时光。</p>
  <div class="setting-subtabs" role="tablist">
    <button type="button" class="setting-subtab active" data-companion-tab="projects" role="tab" aria-selected="true">陪伴项目</button>
    <button type="button" class="setting-subtab" data-companion-tab="records" role="tab" aria-selected="false">陪伴记录</button>
  </div>
  <div class="companion-panel" data-companion-panel="projects">
    <div class="project-grid">
      ${PROJECTS.map(([name, state, unlocked]) => `
      <div class="project-card${unlocked ? ' unlocked' : ''}">
        <strong>${name}</strong>
        <span>${state}</span>
      </div>`).join('')}
    </div>
  </div>
  <div class="companion-panel" data-companion-panel="records" hidden></div>`;

export class CompanionBody {
  /**
   * @param {{root: HTMLElement, invoke?: Function, listen?: Function, shown?: () => boolean}} deps
   * `shown`: the settings view is up with this body selected.
   */
  constructor({ root, invoke, listen, shown = () => false }) {
    this.root = root;
    this.subTab = 'projects';
    this.onClick = (e) => {
      const tab = e.target.closest?.('[data-companion-tab]');
      if (tab) this.select(tab.dataset.companionTab);
    };
    root.addEventListener('click', this.onClick);
    this.records = invoke ? new RecordsView({
      root: root.querySelector('[data-companion-panel="records"]'), invoke, listen,
      visible: shown, recordsSelected: () => this.subTab === 'records', showProjects: () => this.select('projects'),
      chart: (el) => new RecordsChart({ root: el, invoke }),
    }) : null;
  }

  /** The body was opened (its tab, or the view shown with it active). */
  open() {
    this.records?.open();
  }

  /** The window closed. */
  reset() {
    this.records?.reset();
  }

  select(name) {
    const changed = name !== this.subTab;
    this.subTab = name;
    for (const tab of this.root.querySelectorAll('[data-companion-tab]')) {
      const on = tab.dataset.companionTab === name;
      tab.classList.toggle('active', on);
      tab.setAttribute('aria-selected', String(on));
    }
    for (const panel of this.root.querySelectorAll('[data-companion-panel]')) {
      panel.hidden = panel.dataset.companionPanel !== name;
    }
    if (!changed) return;
    if (name === 'records') this.records?.open();
    else this.records?.leave();
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
    this.records?.dispose();
  }
}
