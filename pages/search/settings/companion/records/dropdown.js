// A choice among a few options, drawn by the page in its own style: a button that
// shows the chosen option and opens the list under it.
import { escapeHtml } from '../../../../shared/escape.js';
import { CHEVRON } from './icons.js';

/** Markup of a dropdown named `name`; `options` are [value, text] pairs. */
export function dropdownHtml(name, label, options) {
  return `<div class="records-dropdown" data-dropdown="${name}">
    <button type="button" class="records-select" aria-haspopup="listbox" aria-expanded="false" aria-label="${escapeHtml(label)}">
      <span>${escapeHtml(options[0][1])}</span>${CHEVRON}
    </button>
    <ul class="records-options" role="listbox" aria-label="${escapeHtml(label)}" hidden>
      ${options.map(([value, text], i) => `<li role="option" data-value="${escapeHtml(value)}" aria-selected="${i === 0}">${escapeHtml(text)}</li>`).join('')}
    </ul>
  </div>`;
}

export class Dropdown {
  /** @param {{element: HTMLElement, onChoose: (value: string) => void}} deps */
  constructor({ element, onChoose }) {
    this.element = element;
    this.onChoose = onChoose;
    this.button = element.querySelector('.records-select');
    this.list = element.querySelector('.records-options');
    this.options = [...this.list.querySelectorAll('[role="option"]')];
    this.value = this.options[0].dataset.value;
    this.active = 0;
    const doc = element.ownerDocument;
    this.onButton = () => (this.list.hidden ? this.open() : this.close());
    this.onPick = (e) => {
      const option = e.target.closest?.('[role="option"]');
      if (option) this.#choose(option.dataset.value);
    };
    this.onKey = (e) => {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        if (this.list.hidden) this.open();
        else this.#highlight(this.active + (e.key === 'ArrowDown' ? 1 : -1));
      } else if ((e.key === 'Enter' || e.key === ' ') && !this.list.hidden) {
        e.preventDefault();
        this.#choose(this.options[this.active].dataset.value);
      }
    };
    this.onOutside = (e) => { if (!element.contains(e.target)) this.close(); };
    this.button.addEventListener('click', this.onButton);
    this.button.addEventListener('keydown', this.onKey);
    this.list.addEventListener('click', this.onPick);
    doc.addEventListener('pointerdown', this.onOutside, true);
  }

  get isOpen() {
    return !this.list.hidden;
  }

  open() {
    this.list.hidden = false;
    this.button.setAttribute('aria-expanded', 'true');
    this.#highlight(Math.max(0, this.options.findIndex((o) => o.dataset.value === this.value)));
  }

  close() {
    if (this.list.hidden) return;
    this.list.hidden = true;
    this.button.setAttribute('aria-expanded', 'false');
  }

  /** Shows `value` as chosen, without telling anyone. */
  set(value) {
    const option = this.options.find((o) => o.dataset.value === value) ?? this.options[0];
    this.value = option.dataset.value;
    for (const o of this.options) o.setAttribute('aria-selected', String(o === option));
    this.button.querySelector('span').textContent = option.textContent;
  }

  #highlight(index) {
    this.active = (index + this.options.length) % this.options.length;
    this.options.forEach((o, i) => o.classList.toggle('active', i === this.active));
  }

  #choose(value) {
    this.close();
    this.button.focus({ preventScroll: true });
    if (value === this.value) return;
    this.set(value);
    this.onChoose(value);
  }

  dispose() {
    this.button.removeEventListener('click', this.onButton);
    this.button.removeEventListener('keydown', this.onKey);
    this.list.removeEventListener('click', this.onPick);
    this.element.ownerDocument.removeEventListener('pointerdown', this.onOutside, true);
  }
}
