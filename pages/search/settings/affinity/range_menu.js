// The range choice of the affinity list: a button with a small menu drawn in the page.
// A native select would open a popup of the toolkit's own, and the launcher window
// closes when it loses the focus to it.
export const RANGES = [['7', '最近7天'], ['30', '最近30天'], ['all', '全部'], ['custom', '自定义日期']];

export const RANGE_MENU_HTML = `
    <div class="affinity-range" id="affinity-range">
      <button type="button" class="affinity-range-button" aria-haspopup="listbox" aria-expanded="false" aria-label="时间范围">
        <span>${RANGES[0][1]}</span><span class="affinity-range-caret" aria-hidden="true">▾</span>
      </button>
      <div class="affinity-range-list" role="listbox" hidden>
        ${RANGES.map(([value, label]) => `<button type="button" role="option" data-range="${value}" aria-selected="${value === RANGES[0][0]}">${label}</button>`).join('\n        ')}
      </div>
    </div>`;

export class RangeMenu {
  /** @param {{root: HTMLElement, onChange: (value: string) => void}} deps `root` is the menu's container. */
  constructor({ root, onChange }) {
    this.root = root;
    this.button = root.querySelector('.affinity-range-button');
    this.list = root.querySelector('.affinity-range-list');
    this.current = RANGES[0][0];
    this.onClick = (e) => {
      const option = e.target.closest?.('[data-range]');
      if (option) {
        this.close();
        this.button.focus();
        if (option.dataset.range !== this.current) {
          this.value = option.dataset.range;
          onChange(this.current);
        }
      } else if (e.target.closest?.('.affinity-range-button')) {
        if (this.isOpen) this.close(); else this.open();
      }
    };
    this.onKey = (e) => {
      if (!this.isOpen || (e.key !== 'ArrowDown' && e.key !== 'ArrowUp')) return;
      e.preventDefault();
      const options = [...this.list.querySelectorAll('[data-range]')];
      const at = options.indexOf(root.ownerDocument.activeElement);
      const step = e.key === 'ArrowDown' ? 1 : -1;
      options[(at + step + options.length) % options.length].focus();
    };
    // A press anywhere else closes the menu.
    this.onOutside = (e) => {
      if (this.isOpen && !root.contains(e.target)) this.close();
    };
    root.addEventListener('click', this.onClick);
    root.addEventListener('keydown', this.onKey);
    root.ownerDocument.addEventListener('pointerdown', this.onOutside, true);
  }

  get value() {
    return this.current;
  }

  set value(value) {
    this.current = value;
    for (const option of this.list.querySelectorAll('[data-range]')) {
      option.setAttribute('aria-selected', String(option.dataset.range === value));
    }
    this.button.firstElementChild.textContent = RANGES.find(([v]) => v === value)?.[1] ?? value;
  }

  get isOpen() {
    return !this.list.hidden;
  }

  open() {
    this.list.hidden = false;
    this.button.setAttribute('aria-expanded', 'true');
    this.list.querySelector('[aria-selected="true"]')?.focus();
  }

  close() {
    this.list.hidden = true;
    this.button.setAttribute('aria-expanded', 'false');
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
    this.root.removeEventListener('keydown', this.onKey);
    this.root.ownerDocument.removeEventListener('pointerdown', this.onOutside, true);
  }
}
