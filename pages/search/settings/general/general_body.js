// The general body: the pet window's switches and start at login, and quitting.
// The window switches only ask the pet page (which owns them) and show its answers.
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { readPower } from '../../../shared/power_record.js';

const TOGGLES = [
  { key: 'alwaysOnTop', title: '窗口总在最前', hint: '让桌宠保持在其他窗口上方', text: '切换' },
  { key: 'clickThrough', title: '点击穿透', hint: '让鼠标点击穿过桌宠区域', text: '切换', warn: true },
  { key: 'autostart', title: '开机自动启动', hint: '登录系统后自动启动桌宠', text: '检查' },
];
const WINDOW_KEYS = ['alwaysOnTop', 'clickThrough'];
export const QUIT_FAILED_TEXT = '退出前保存失败：';

export const GENERAL_HTML = `
  <h2>通用</h2>
  <p class="setting-lead">桌宠和窗口行为设置</p>
  ${TOGGLES.map((t) => `
  <div class="setting-card${t.warn ? ' setting-warn' : ''}">
    <div class="setting-card-text">
      <strong>${t.title}</strong>
      <span>${t.hint}</span>
    </div>
    <button type="button" class="setting-toggle" data-pref="${t.key}">${t.text}</button>
  </div>`).join('')}
  <p class="setting-amber" id="click-through-warning" role="note" hidden>点击穿透开启后，桌宠不再响应右键和拖动；只能从托盘菜单关闭它。</p>
  <div class="setting-card">
    <div class="setting-card-text">
      <strong>低功耗模式</strong>
      <span>桌宠每秒绘制 30 帧，窗口被完全遮住或锁屏时暂停绘制</span>
    </div>
    <button type="button" class="setting-button setting-power" id="low-power-toggle">检查</button>
  </div>
  <button type="button" id="quit-lumo" class="setting-danger">退出 Lumo</button>`;

export class GeneralBody {
  /**
   * @param {{
   *   root: HTMLElement, prefs: import('../prefs_record.js').PrefsRecord,
   *   invoke: Function, emit: Function, listen: Function, alert: (text: string) => void,
   *   storage?: Storage,
   * }} deps
   */
  constructor({ root, prefs, invoke, emit, listen, alert, storage = globalThis.localStorage }) {
    this.root = root;
    this.prefs = prefs;
    // The pet page owns the low-power switch; this body shows it as stored or last announced.
    this.lowPower = readPower(storage).lowPower;
    this.invoke = invoke;
    this.emit = emit;
    this.alert = alert;
    this.off = [];
    this.onClick = (e) => {
      const toggle = e.target.closest?.('.setting-toggle');
      if (toggle) this.toggle(toggle.dataset.pref);
      else if (e.target.closest?.('#low-power-toggle')) this.toggleLowPower();
      else if (e.target.closest?.('#quit-lumo')) this.quit();
    };
    root.addEventListener('click', this.onClick);
    const keep = (off) => { if (this.disposed) off(); else this.off.push(off); };
    this.listening = Promise.all([
      Promise.resolve(listen(EVENTS.lumoPrefState, (e) => this.onPrefState(e.payload))).then(keep),
      Promise.resolve(listen(EVENTS.lumoPowerState, (e) => this.onPowerState(e.payload))).then(keep),
    ]).catch((error) => console.warn('[settings] preference listener failed', error));
  }

  /** Shows each switch as the record has it. */
  render() {
    for (const button of this.root.querySelectorAll('.setting-toggle')) {
      const on = this.prefs.get(button.dataset.pref);
      button.textContent = on ? '已开启' : '已关闭';
      button.classList.toggle('on', on);
      button.setAttribute('aria-pressed', String(on));
    }
    this.root.querySelector('#click-through-warning').hidden = !this.prefs.get('clickThrough');
    const power = this.root.querySelector('#low-power-toggle');
    power.textContent = this.lowPower ? '已开启' : '已关闭';
    power.classList.toggle('on', this.lowPower);
    power.setAttribute('aria-pressed', String(this.lowPower));
  }

  /** Asks the pet page to change its pace; shows the new value, or the old one again when the ask fails. */
  async toggleLowPower() {
    const old = this.lowPower;
    this.lowPower = !old;
    this.render();
    try {
      await this.emit(EVENTS.lumoPowerRequest, { lowPower: this.lowPower });
    } catch (error) {
      console.warn('[settings] power request failed', error);
      this.lowPower = old;
      this.render();
    }
  }

  onPowerState(payload) {
    if (typeof payload?.lowPower !== 'boolean') return;
    this.lowPower = payload.lowPower;
    this.render();
  }

  async toggle(key) {
    const old = this.prefs.get(key);
    const value = !old;
    this.prefs.set(key, value);
    this.render();
    if (key === 'autostart') {
      try {
        await this.invoke(COMMANDS.setAutostart, { enabled: value });
      } catch (error) {
        console.warn('[settings] apply failed', error);
      }
      return;
    }
    try {
      await this.emit(EVENTS.lumoPrefRequest, { key, value });
    } catch (error) {
      console.warn('[settings] pref request failed', error);
      this.prefs.set(key, old);
      this.render();
    }
  }

  onPrefState(payload) {
    if (!WINDOW_KEYS.includes(payload?.key) || typeof payload.value !== 'boolean') return;
    this.prefs.set(payload.key, payload.value);
    this.render();
  }

  async quit() {
    try {
      await this.invoke(COMMANDS.quitApp);
    } catch (error) {
      this.alert(`${QUIT_FAILED_TEXT}${typeof error === 'string' ? error : (error?.message ?? String(error))}`);
    }
  }

  dispose() {
    this.disposed = true;
    this.root.removeEventListener('click', this.onClick);
    for (const off of this.off.splice(0)) off();
  }
}
