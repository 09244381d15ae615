// A one-second beat, counted, that runs only between start() and stop().
export class Ticker {
  constructor(onTick, { setInterval: set = globalThis.setInterval, clearInterval: clear = globalThis.clearInterval } = {}) {
    this.onTick = onTick;
    // Called unbound: the browser's timer functions refuse any other `this`.
    this.set = (fn, ms) => set(fn, ms);
    this.clear = (id) => clear(id);
    this.timer = null;
    this.count = 0;
  }

  get running() {
    return this.timer !== null;
  }

  start() {
    if (this.timer !== null) return;
    this.count = 0;
    this.timer = this.set(() => this.onTick(++this.count), 1000);
  }

  stop() {
    if (this.timer === null) return;
    this.clear(this.timer);
    this.timer = null;
  }

  dispose() {
    this.stop();
  }
}
