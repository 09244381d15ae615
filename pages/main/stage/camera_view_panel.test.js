// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { builtInView, viewKey } from './camera_view.js';
import { createCameraViewPanel } from './camera_view_panel.js';

describe('camera view editor', () => {
  let applied;
  let panel;
  beforeEach(() => {
    document.body.innerHTML = '';
    localStorage.clear();
    applied = [];
    panel = createCameraViewPanel({ doc: document, storage: localStorage, apply: (v) => applied.push(v) });
  });

  const el = panel => panel.element;
  const input = (key) => document.querySelector(`#camera-view-panel input[data-key="${key}"]`);
  const status = () => document.querySelector('#camera-view-panel [data-role="status"]').textContent;
  const press = (act) => document.querySelector(`#camera-view-panel [data-act="${act}"]`).click();
  const type = (key, value) => { input(key).value = value; input(key).dispatchEvent(new Event('input')); };

  it('is built closed with its launcher hidden, and shows the loaded pair', () => {
    const loaded = panel.load('lumo02', 'work');
    expect(el(panel).hidden).toBe(true);
    expect([...document.querySelectorAll('button')].find((b) => b.textContent === '视角调试').hidden).toBe(true);
    expect(loaded.view).toEqual(builtInView('lumo02', 'work'));
    expect(document.querySelector('#camera-view-panel [data-role="title"]').textContent).toBe('lumo02 · 工作陪伴');
    expect(input('yaw').value).toBe('-45');
  });

  it('previews valid entries, refuses out-of-range ones, saves, and reverts unsaved previews on close', () => {
    panel.load('lumo01', 'idle');
    type('yaw', '200');
    expect(status()).toBe('请输入 -180 ～ 180');
    expect(applied).toEqual([]);
    type('yaw', '30');
    expect(status()).toBe('预览中 · 尚未保存');
    expect(applied.at(-1).yaw).toBe(30);
    press('save');
    expect(status()).toBe('已保存');
    expect(JSON.parse(localStorage.getItem(viewKey('lumo01', 'idle'))).view.yaw).toBe(30);
    type('distance', '2');
    press('close');
    expect(applied.at(-1)).toMatchObject({ yaw: 30, distance: 1 });
    press('default');
    expect(status()).toBe('已预览默认值，点击保存后生效');
    expect(applied.at(-1)).toEqual(builtInView('lumo01', 'idle'));
  });

  it('reports a damaged record and keeps it', () => {
    localStorage.setItem(viewKey('lumo01', 'idle'), '{"schemaVersion":2}');
    panel.load('lumo01', 'idle');
    expect(status()).toBe('视角配置损坏，使用默认视角，原记录已保留');
    expect(localStorage.getItem(viewKey('lumo01', 'idle'))).toBe('{"schemaVersion":2}');
  });
});
