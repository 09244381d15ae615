// The low-power pace room: the user's switch (asked for by the settings page with
// `lumo-power-request`, answered with `lumo-power-state`) and whether anyone can see
// the pet's window (the core's `window-seen`), applied to the stage's frame loop.
import { EVENTS } from '../../shared/commands.js';
import { readPower, writePower } from '../../shared/power_record.js';

export class LowPower {
  /**
   * @param {{
   *   stage: {setLowPower(on: boolean): void, setUnseen(unseen: boolean): void},
   *   listen: Function, emit: Function, hostOp: Function, storage?: Storage,
   * }} o
   */
  constructor({ stage, listen, emit, hostOp, storage = localStorage }) {
    this.stage = stage;
    this.listen = listen;
    this.emit = emit;
    this.hostOp = hostOp;
    this.storage = storage;
    const { lowPower, unreadable } = readPower(storage);
    this.lowPower = lowPower;
    // A stored value we could not read is kept as it is, never written over.
    this.unreadable = unreadable;
    if (unreadable) console.error('[Lumo] 读取低功耗设置失败，按关闭处理：', unreadable);
    this.unlisten = [];
    this.disposed = false;
    stage.setLowPower(lowPower);
  }

  /** Listens for the settings page and the window's visibility, then asks the core to report it. */
  async start() {
    const handlers = [
      [EVENTS.lumoPowerRequest, (e) => this.set(e.payload?.lowPower)],
      [EVENTS.windowSeen, (e) => { if (typeof e.payload?.seen === 'boolean') this.stage.setUnseen(!e.payload.seen); }],
      [EVENTS.searchSettingsVisibility, (e) => { if (e.payload === true) this.announce(); }],
    ];
    try {
      for (const [event, fn] of handlers) {
        const off = await this.listen(event, fn);
        if (this.disposed) { off(); return; }
        this.unlisten.push(off);
      }
      await this.hostOp('window.watch_seen');
    } catch (error) {
      console.warn('[Lumo] 低功耗模式的窗口可见性监听失败：', error);
    }
  }

  /** Turns the pace on or off (a non-boolean changes nothing), stores it and tells the settings page. */
  set(on) {
    if (typeof on !== 'boolean' || this.disposed) return;
    this.lowPower = on;
    if (!this.unreadable) {
      try {
        writePower(this.storage, on);
      } catch (error) {
        console.error('[Lumo] 保存低功耗设置失败：', error);
      }
    }
    this.stage.setLowPower(on);
    this.announce();
  }

  announce() {
    Promise.resolve(this.emit(EVENTS.lumoPowerState, { lowPower: this.lowPower }))
      .catch((error) => console.warn('[Lumo] 同步设置页低功耗开关失败：', error));
  }

  dispose() {
    this.disposed = true;
    for (const off of this.unlisten.splice(0)) off();
  }
}
