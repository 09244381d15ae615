// The camera view editor: a panel bound to the stage's current character and view
// activity that previews and saves views. The stage builds it with its launcher
// hidden and no key toggle, so it stays closed in the shipped page.
import { escapeHtml } from '../../shared/escape.js';
import { ACTIVITY_LABELS, VIEW_FIELDS, builtInView, isValidView, loadView, saveView } from './camera_view.js';

const NOTE = '跟随当前角色和陪伴。修改实时预览；未保存时关闭或切换状态会撤销。';

/**
 * @param {object} o
 * @param {Document} o.doc
 * @param {Storage} o.storage
 * @param {(view: object) => void} o.apply applies a view to the stage
 * @param {boolean} [o.launcher] show the "视角调试" button
 * @param {boolean} [o.keys] F8 toggles, Escape closes
 */
export function createCameraViewPanel({ doc, storage, apply, launcher = false, keys = false }) {
  const panel = doc.createElement('div');
  panel.id = 'camera-view-panel';
  panel.setAttribute('aria-label', '陪伴视角调试');
  panel.hidden = true;
  panel.style.cssText = 'position:fixed;top:12px;right:12px;width:260px;z-index:9000;background:#1f1d2b;color:#fff;' +
    'padding:12px;border-radius:10px;font:12px/1.5 sans-serif;box-sizing:border-box';
  const fields = VIEW_FIELDS.map((f) => `<label style="display:flex;justify-content:space-between;margin:4px 0">${escapeHtml(f.label)}` +
    `<input type="number" data-key="${f.key}" min="${f.min}" max="${f.max}" step="${f.step}" style="width:90px"></label>`).join('');
  panel.innerHTML = '<div data-role="title" style="font-weight:bold"></div>' +
    `<p style="margin:6px 0;opacity:.8">${escapeHtml(NOTE)}</p>${fields}` +
    '<div style="display:flex;gap:6px;margin-top:8px"><button type="button" data-act="save">保存</button>' +
    '<button type="button" data-act="default">恢复默认</button><button type="button" data-act="close">关闭</button></div>' +
    '<div data-role="status" style="margin-top:6px"></div>';
  for (const type of ['pointerdown', 'pointerup', 'pointermove', 'click', 'dblclick', 'contextmenu', 'wheel']) {
    panel.addEventListener(type, (e) => e.stopPropagation());
  }
  const status = panel.querySelector('[data-role="status"]');
  const title = panel.querySelector('[data-role="title"]');
  const inputs = [...panel.querySelectorAll('input')];
  let pair = null;
  let view = null;
  let dirty = false;

  const setStatus = (text) => { status.textContent = text; };
  const fill = () => inputs.forEach((input) => { input.value = String(view[input.dataset.key]); });

  function load(characterId, activity) {
    pair = { characterId, activity };
    const loaded = loadView(storage, characterId, activity);
    view = { ...loaded.view };
    dirty = false;
    title.textContent = `${characterId} · ${ACTIVITY_LABELS[activity]}`;
    fill();
    setStatus(loaded.error ?? (loaded.stored ? '已加载保存的视角' : ''));
    return loaded;
  }

  inputs.forEach((input) => input.addEventListener('input', () => {
    const field = VIEW_FIELDS.find((f) => f.key === input.dataset.key);
    const value = Number(input.value);
    if (input.value === '' || !Number.isFinite(value) || value < field.min || value > field.max) {
      setStatus(`请输入 ${field.min} ～ ${field.max}`);
      return;
    }
    view = { ...view, [field.key]: value };
    dirty = true;
    apply(view);
    setStatus('预览中 · 尚未保存');
  }));

  function close() {
    if (dirty && pair) apply(load(pair.characterId, pair.activity).view);
    panel.hidden = true;
  }

  panel.addEventListener('click', (e) => {
    const act = e.target?.dataset?.act;
    if (!act || !pair) return;
    if (act === 'save') {
      try {
        saveView(storage, pair.characterId, pair.activity, view);
        dirty = false;
        setStatus('已保存');
      } catch (error) {
        setStatus(`保存失败：${error.message ?? error}`);
      }
    } else if (act === 'default') {
      view = builtInView(pair.characterId, pair.activity);
      dirty = true;
      fill();
      apply(view);
      setStatus('已预览默认值，点击保存后生效');
    } else if (act === 'close') {
      close();
    }
  });

  const button = doc.createElement('button');
  button.type = 'button';
  button.textContent = '视角调试';
  button.hidden = !launcher;
  button.style.cssText = 'position:fixed;top:12px;right:12px;z-index:8999';
  button.addEventListener('click', () => { panel.hidden = false; });
  const onKey = (e) => {
    if (e.key === 'F8') panel.hidden ? (panel.hidden = false) : close();
    else if (e.key === 'Escape' && !panel.hidden) close();
  };
  if (keys) doc.addEventListener('keydown', onKey);
  doc.body.append(button, panel);

  return {
    element: panel,
    /** Loads the pair's stored view (discarding an unsaved preview); returns {view, stored, error}. */
    load,
    isValid: isValidView,
    dispose() {
      if (keys) doc.removeEventListener('keydown', onKey);
      panel.remove();
      button.remove();
    },
  };
}
