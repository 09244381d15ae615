// The bench's panel: title, one row per placement field (−, number, +), the spin row,
// the readout, the hint and the buttons. It only shows values and reports what the
// user did; the bench decides what that changes.
import { escapeHtml } from '../../../shared/escape.js';
import { FIELDS } from './fields.js';

export const TITLE = '配饰对位台';
const HINTS = {
  edit: ['↑↓ 高低　←→ 前后　Shift 粗调', '拖动准星移挂点　摆好点「完成」', '俯仰 + 抬帽檐　侧倾 + 往左歪'],
  debug: ['↑↓ 高低　←→ 前后　Shift 粗调', '[ ] 转角色　拖动准星移挂点', '俯仰 + 抬帽檐　侧倾 + 往左歪'],
};

const fmt = (n) => String(Math.round(n * 1e4) / 1e4);

/**
 * @param {Document} doc
 * @param {{
 *   onField: (key: string, value: number) => void, onNudge: (key: string, sign: number) => void,
 *   onSpin: (deg: number) => void, onButton: (name: string) => void,
 * }} on
 */
export function createBenchPanel(doc, on) {
  const el = doc.createElement('div');
  el.className = 'acc-bench';
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-label', TITLE);
  el.hidden = true;
  const rows = FIELDS.map((f) => `<div class="acc-bench-row"><span>${escapeHtml(f.label)}</span>`
    + `<button type="button" data-nudge="${f.key}" data-sign="-1" aria-label="${escapeHtml(f.label)} 减">−</button>`
    + `<input type="number" data-field="${f.key}" step="${f.step}" aria-label="${escapeHtml(f.label)}">`
    + `<button type="button" data-nudge="${f.key}" data-sign="1" aria-label="${escapeHtml(f.label)} 加">+</button></div>`).join('');
  el.innerHTML = `<div class="acc-bench-title"><b>${TITLE}</b> <span data-role="name"></span></div>`
    + '<div class="acc-bench-anchor" data-role="anchor"></div>'
    + rows
    + '<div class="acc-bench-row acc-bench-spin"><span>角色</span>'
    + '<input type="range" data-spin="range" min="0" max="360" step="5" aria-label="角色朝向">'
    + '<input type="number" data-spin="number" min="0" max="360" step="15" aria-label="角色朝向度数"></div>'
    + '<div class="acc-bench-readout" data-role="readout"><div></div><div></div></div>'
    + '<div class="acc-bench-hint" data-role="hint"><div></div><div></div><div></div></div>'
    + '<div class="acc-bench-buttons">'
    + '<button type="button" data-act="freeze">定格</button>'
    + '<button type="button" data-act="head-top">贴头顶</button>'
    + '<button type="button" data-act="side">侧视</button>'
    + '<button type="button" data-act="copy">复制</button>'
    + '<button type="button" data-act="finish" class="is-primary">完成</button></div>'
    + '<pre class="acc-bench-copied" data-role="copied" hidden></pre>';

  // Presses, right-clicks and wheel turns on the panel stay in the panel.
  const keep = (e) => e.stopPropagation();
  const noMenu = (e) => { e.preventDefault(); e.stopPropagation(); };
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'click', 'dblclick', 'wheel']) el.addEventListener(type, keep);
  el.addEventListener('contextmenu', noMenu);

  const q = (sel) => el.querySelector(sel);
  const name = q('[data-role="name"]');
  const anchor = q('[data-role="anchor"]');
  const readout = [...q('[data-role="readout"]').children];
  const hint = [...q('[data-role="hint"]').children];
  const copied = q('[data-role="copied"]');
  const inputs = [...el.querySelectorAll('input[data-field]')];
  const spinRange = q('input[data-spin="range"]');
  const spinNumber = q('input[data-spin="number"]');
  const buttons = Object.fromEntries([...el.querySelectorAll('button[data-act]')].map((b) => [b.dataset.act, b]));

  el.addEventListener('click', (e) => {
    const button = e.target.closest?.('button');
    if (!button) return;
    if (button.dataset.nudge) on.onNudge(button.dataset.nudge, Number(button.dataset.sign));
    else if (button.dataset.act) on.onButton(button.dataset.act);
  });
  for (const input of inputs) {
    input.addEventListener('input', () => { if (input.value !== '') on.onField(input.dataset.field, Number(input.value)); });
  }
  for (const input of [spinRange, spinNumber]) {
    input.addEventListener('input', () => { if (input.value !== '') on.onSpin(Number(input.value)); });
  }

  const focused = (input) => input === doc.activeElement;

  return {
    el,
    inputs,
    contains: (target) => el.contains(target),
    /** Mode `edit` shows "完成", `debug` shows "复制"; the hint follows. */
    setMode(mode) {
      buttons.finish.hidden = mode !== 'edit';
      buttons.copy.hidden = mode !== 'debug';
      HINTS[mode].forEach((text, i) => { hint[i].textContent = text; });
      copied.hidden = true;
    },
    setName(text) { name.textContent = text; },
    /** Refreshes the inputs from `values` (key → number) and the spin; a focused input is left alone. */
    fill(values, spin) {
      for (const input of inputs) if (!focused(input)) input.value = fmt(values[input.dataset.field]);
      for (const input of [spinRange, spinNumber]) if (!focused(input)) input.value = String(Math.round(spin));
      anchor.textContent = `挂点 ${values.y.toFixed(3)}`;
    },
    setReadout(lines) { lines.forEach((text, i) => { readout[i].textContent = text; }); },
    setFrozen(on) {
      buttons.freeze.textContent = on ? '已定格' : '定格';
      buttons.freeze.classList.toggle('is-on', on);
    },
    showCopied(text) { copied.textContent = text; copied.hidden = false; },
    dispose() { el.remove(); },
  };
}
