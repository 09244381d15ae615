// The settings overlay's general tab: the window switches and start at login, each set
// through the window preferences, and the quit button.
import { COMMANDS } from '../../../shared/commands.js';
import { showToast } from '../../menus/toast.js';

const SWITCHES = [
  ['窗口', [['alwaysOnTop', '窗口总在最前'], ['clickThrough', '点击穿透']]],
  ['启动', [['autostart', '开机自动启动']]],
];
export const CLICK_THROUGH_WARNING = '点击穿透开启后，桌宠不再接收右键和拖动，只能从托盘菜单关闭。';
export const OUTSIDE_APP = '这些设置只在桌面应用里生效。';

export class GeneralTab {
  /**
   * @param {{root: HTMLElement, prefs: object|null, invoke: Function}} deps `prefs` is the
   *   window preferences (null outside the desktop app)
   */
  constructor({ root, prefs, invoke }) {
    Object.assign(this, { root, prefs, invoke });
    this.onClick = (e) => {
      const toggle = e.target.closest?.('[data-ov-pref]');
      if (toggle) this.flip(toggle.dataset.ovPref);
      else if (e.target.closest?.('[data-ov-quit]')) this.quit();
    };
    root.addEventListener('click', this.onClick);
  }

  value(key) {
    return key === 'autostart' ? this.prefs.autostart === true : this.prefs.prefs[key] === true;
  }

  refresh() {
    if (!this.prefs) {
      this.root.innerHTML = `<p class="ov-note">${OUTSIDE_APP}</p>`;
      return;
    }
    const groups = SWITCHES.map(([title, rows]) => `
      <h3 class="ov-group">${title}</h3>
      ${rows.map(([key, label]) => `
      <div class="ov-switch-row"><span>${label}</span>
        <button type="button" class="ov-switch${this.value(key) ? ' on' : ''}" role="switch" aria-checked="${this.value(key)}" aria-label="${label}" data-ov-pref="${key}"></button></div>`).join('')}`).join('');
    this.root.innerHTML = `${groups}
      <p class="ov-warning"${this.value('clickThrough') ? '' : ' hidden'}>${CLICK_THROUGH_WARNING}</p>
      <button type="button" class="ov-button danger ov-quit" data-ov-quit>退出 Lumo</button>`;
  }

  async flip(key) {
    await this.prefs.setPreference(key, !this.value(key));
    this.refresh();
  }

  async quit() {
    try {
      await this.invoke(COMMANDS.quitApp);
    } catch (error) {
      showToast(`退出前保存失败：${error?.message ?? error}`, 5000);
    }
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
  }
}
