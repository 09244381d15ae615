// The session timer under the pet: a thin progress bar that opens into a card with the
// countdown, the activity and pause/stop buttons while the cursor is on the pet, the
// bar or the card (and 250 ms after).
import './session_timer.css';
import { countdownText, elapsedMs } from './session_math.js';

export const ENGAGE_TAIL_MS = 250;

const inside = (r, x, y) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;

export class SessionTimer {
  /**
   * @param {{doc?: Document, win?: Window, hitPet: (x: number, y: number) => boolean,
   *   onPause: () => void, onStop: () => void, now?: () => number}} o
   */
  constructor({ doc = document, win = window, hitPet, onPause, onStop, now = () => performance.now() }) {
    this.doc = doc;
    this.hitPet = hitPet;
    this.now = now;
    this.el = doc.getElementById('companion-timer');
    this.bar = this.el?.querySelector('.timer-progress') ?? null;
    this.fill = this.bar?.querySelector('span') ?? null;
    this.card = this.el?.querySelector('.timer-card') ?? null;
    this.digits = this.card?.querySelector('strong') ?? null;
    this.label = this.card?.querySelector('small') ?? null;
    this.pause = this.card?.querySelector('.timer-pause') ?? null;
    this.stop = this.card?.querySelector('.timer-stop') ?? null;
    this.engagedAt = -Infinity;
    this.pointer = null;
    this.onPause = () => onPause();
    this.onStop = () => onStop();
    this.onMove = (e) => { this.pointer = { x: e.clientX, y: e.clientY }; };
    this.onOut = (e) => { if (!e.relatedTarget) this.pointer = null; };
    this.pause?.addEventListener('click', this.onPause);
    this.stop?.addEventListener('click', this.onStop);
    doc.addEventListener('pointermove', this.onMove);
    doc.addEventListener('mouseout', this.onOut);
  }

  get visible() {
    return Boolean(this.el && !this.el.hidden);
  }

  get expanded() {
    return Boolean(this.el?.classList.contains('is-expanded'));
  }

  show(paused) {
    if (!this.el) return;
    this.el.classList.remove('is-expanded');
    this.el.hidden = false;
    this.setPaused(paused);
  }

  hide() {
    if (!this.el) return;
    this.el.hidden = true;
    this.el.classList.remove('is-expanded');
  }

  setPaused(paused) {
    if (!this.pause) return;
    this.pause.textContent = paused ? '▶' : 'Ⅱ';
    this.pause.setAttribute('aria-label', paused ? '继续' : '暂停');
  }

  render(view, now, remaining) {
    if (!this.el) return;
    if (this.digits) this.digits.textContent = countdownText(remaining);
    if (this.label) this.label.textContent = view.activity;
    if (this.fill) {
      const share = view.total > 0 ? (elapsedMs(view, now) / 1000 / view.total) * 100 : 0;
      this.fill.style.width = `${Math.min(100, Math.max(0, share))}%`;
    }
  }

  /**
   * True when the window point (x, y) is over the bar or the open card; engages the
   * card while the point is also anywhere on the pet.
   */
  hitTest(x, y) {
    if (!this.visible) return false;
    const box = this.el.getBoundingClientRect();
    const barRect = { left: box.left, top: box.top, right: box.left + this.bar.offsetWidth, bottom: box.top + this.bar.offsetHeight };
    const overBar = inside(barRect, x, y);
    const overCard = this.expanded && inside(this.card.getBoundingClientRect(), x, y);
    const now = this.now();
    if (overBar || overCard || this.hitPet(x, y)) this.engagedAt = now;
    this.el.classList.toggle('is-expanded', now - this.engagedAt <= ENGAGE_TAIL_MS);
    return overBar || overCard;
  }

  /** Frame step: under the pet; the card follows the pointer while the page sees it. */
  place(rect) {
    if (!this.visible) return;
    this.el.style.left = rect ? `${rect.centreX}px` : '';
    this.el.style.top = rect ? `${rect.bottom + 18}px` : '';
    if (this.pointer) this.hitTest(this.pointer.x, this.pointer.y);
    else if (this.expanded && this.now() - this.engagedAt > ENGAGE_TAIL_MS) this.el.classList.remove('is-expanded');
  }

  dispose() {
    this.pause?.removeEventListener('click', this.onPause);
    this.stop?.removeEventListener('click', this.onStop);
    this.doc.removeEventListener('pointermove', this.onMove);
    this.doc.removeEventListener('mouseout', this.onOut);
  }
}
