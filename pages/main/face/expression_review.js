// The developer's face review panel (query parameter `expressions`): three selectors
// that set the face cells by hand while the clip-bound tracks are switched off.

const SIDES = [['左眼', 0], ['右眼', 1], ['嘴巴', 2]];

/** Shows the panel at the bottom of the window; `controller` is the expression controller. Returns remove(). */
export function showExpressionReview(doc, controller) {
  const box = doc.createElement('div');
  box.id = 'expression-review';
  box.style.cssText = 'position:fixed;left:12px;right:12px;bottom:12px;z-index:9000;background:#252535;color:#fff;' +
    'padding:8px 12px;border-radius:8px;font:12px/1.6 sans-serif;display:flex;gap:8px;align-items:center;flex-wrap:wrap';
  const cells = [0, 0, 0];
  const status = doc.createElement('span');
  const show = () => {
    controller.setState(cells[0], cells[1], cells[2]);
    status.textContent = `左眼 ${cells[0]} · 右眼 ${cells[1]} · 嘴巴 ${cells[2]} · 手动`;
  };
  for (const [label, side] of SIDES) {
    const wrap = doc.createElement('label');
    wrap.textContent = `${label} `;
    const select = doc.createElement('select');
    for (let i = 0; i < 6; i += 1) select.append(new Option(String(i), String(i)));
    select.addEventListener('change', () => { cells[side] = Number(select.value); show(); });
    wrap.append(select);
    box.append(wrap);
  }
  box.append(status);
  doc.body.append(box);
  show();
  return () => box.remove();
}
