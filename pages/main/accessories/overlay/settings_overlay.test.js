// @vitest-environment happy-dom
import { Box3, Vector3 } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getProfile } from '../../../shared/characters.js';
import { InteractiveLock } from '../../interaction/interactive_lock.js';
import { toasts } from '../../menus/toast.js';
import { Accessories } from '../accessories.js';
import { AccessoryManager } from '../accessory_manager.js';
import { builtIn } from '../slots.js';
import { storeKey } from '../store.js';
import { makePet, makeProp, memoryStorage } from '../test_rig.js';
import { EMPTY_SLOT } from './accessories_tab.js';
import { SettingsOverlay } from './settings_overlay.js';
import { THUMB_FAILED, thumbnailCameraPosition, Thumbnails } from './thumbnails.js';

const v2 = (records) => JSON.stringify({ schemaVersion: 2, legacyMigrated: true, records });
let overlay;

async function setUp({ editing = true, records = [builtIn.hat(), builtIn.hoe(), builtIn.stone()] } = {}) {
  const storage = memoryStorage({ [storeKey('lumo01')]: v2(records) });
  const runtime = { profile: getProfile('lumo01'), root: makePet().root, accessories: null, realWorkActive: false };
  const room = new Accessories({
    running: () => runtime, session: { current: null }, storage, listening: false, emit: vi.fn(),
    createManager: () => new AccessoryManager({ loadUrl: async () => makeProp() }),
  });
  await room.mountStartup(runtime);
  room.openBench = vi.fn();
  const lock = new InteractiveLock();
  const thumbnails = { thumbnail: vi.fn(() => null), forget: vi.fn() };
  const prefs = {
    prefs: { alwaysOnTop: true, clickThrough: false }, autostart: false,
    readAutostart: vi.fn(async () => true), setPreference: vi.fn(), applyClickThrough: vi.fn(),
  };
  overlay = new SettingsOverlay({
    accessories: room, running: () => runtime, lock, editing: () => editing, thumbnails, invoke: vi.fn(),
    interaction: { prefs, press: { beginFromPanel: vi.fn() } },
  });
  await overlay.open();
  return { room, runtime, lock, thumbnails, prefs, storage };
}

const $ = (sel) => overlay.el.querySelector(sel);
const cards = () => [...overlay.el.querySelectorAll('[data-ov-card]')].map((c) => [c.querySelector('strong').textContent, c.querySelector('.ov-card-state').textContent]);
const saved = (storage) => JSON.parse(storage.getItem(storeKey('lumo01'))).records;

afterEach(() => {
  overlay?.dispose();
  vi.restoreAllMocks();
  toasts.length = 0;
});

describe('the accessories tab', () => {
  it.each([
    ['head', [['宽檐帽', '已停用']]],
    ['hand', [['锄头', '手部 · 已启用']]],
    ['scene', [['石头', '场景 · 已启用']]],
    ['back', []],
  ])('slot %s shows its cards', async (slot, expected) => {
    await setUp();
    $(`[data-ov-slot="${slot}"]`).click();
    expect($('.ov-count').textContent).toBe('已装 3 件');
    expect(cards()).toEqual(expected);
    expect($('[data-ov-slot].active').dataset.ovSlot).toBe(slot);
    if (!expected.length) expect($('.ov-empty').textContent).toBe(EMPTY_SLOT);
  });

  it('without editing leaves out the size, the bench button and its note', async () => {
    await setUp({ editing: false });
    expect($('[data-ov-size]')).toBeNull();
    expect($('[data-ov-act="bench"]')).toBeNull();
    expect($('.ov-note')).toBeNull();
    expect([...overlay.el.querySelectorAll('[data-ov-act]')].map((b) => b.textContent)).toEqual(['启用', '移除']);
  });

  it('enables and removes the selected card, storing each change; remove forgets its picture', async () => {
    const { runtime, storage, thumbnails } = await setUp();
    $('[data-ov-slot="hand"]').click();
    $('[data-ov-act="toggle"]').click();
    expect(runtime.accessories.find('hoe_work').spec.enabled).toBe(false);
    expect(saved(storage).find((r) => r.id === 'hoe_work').enabled).toBe(false);
    expect(cards()).toEqual([['锄头', '已停用']]);
    $('[data-ov-act="remove"]').click();
    expect(runtime.accessories.find('hoe_work')).toBeNull();
    expect(saved(storage).map((r) => r.id)).toEqual(['hat_default', 'stone_work']);
    expect(thumbnails.forget).toHaveBeenCalledWith('hoe_work');
    expect(toasts.at(-1).text).toBe('已移除该配饰');
    expect($('.ov-count').textContent).toBe('已装 2 件');
  });

  it('sizes the prop live from the slider (never under 0.005) and keeps the size once let go', async () => {
    const { runtime, storage } = await setUp();
    $('[data-ov-slot="hand"]').click();
    const slider = $('[data-ov-size]');
    expect(slider.value).toBe('28');
    const hoe = runtime.accessories.find('hoe_work');
    const width = () => new Box3().setFromObject(hoe.prop, true).getSize(new Vector3()).x;
    const before = width();
    slider.value = '56';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    expect(hoe.spec.widthRatio).toBeCloseTo(0.56, 6);
    expect(width() / before).toBeCloseTo(2, 3);
    expect($('.ov-size output').textContent).toBe('56%');
    expect(saved(storage).find((r) => r.id === 'hoe_work').widthRatio).toBe(0.28);
    overlay.tab.resize(0, true);
    expect(saved(storage).find((r) => r.id === 'hoe_work').widthRatio).toBe(0.005);
  });

  it('"微调位置与角度" folds the panel and opens the bench in edit mode', async () => {
    const { room, lock } = await setUp();
    $('[data-ov-slot="hand"]').click();
    $('[data-ov-act="bench"]').click();
    expect(overlay.isOpen).toBe(false);
    expect(lock.held).toBe(false);
    expect(room.openBench).toHaveBeenCalledWith('hoe_work', 'edit');
  });

  it('imports into the current slot; a refusal is toasted', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { room } = await setUp();
    $('[data-ov-slot="back"]').click();
    await overlay.tab.importFile(new File(['not a model'], 'notes.glb'));
    expect(toasts.at(-1).text).toBe('导入失败：文件不是 GLB 模型，请选择 .glb 文件');
    expect(room.currentSlot).toBe('back');
    expect(cards()).toEqual([]);
  });
});

describe('the panel', () => {
  it('holds the window while open; Escape closes it and click-through is applied again', async () => {
    const { lock, prefs } = await setUp();
    expect(lock.held).toBe(true);
    expect(prefs.readAutostart).toHaveBeenCalled();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(overlay.isOpen).toBe(false);
    expect(lock.held).toBe(false);
    expect(prefs.applyClickThrough).toHaveBeenCalled();
  });

  it('keeps presses and right-clicks from the page while open, and lets them through once closed', async () => {
    await setUp();
    const seen = [];
    const onDoc = (e) => seen.push(e.type);
    for (const type of ['pointerdown', 'contextmenu']) document.addEventListener(type, onDoc);
    $('.ov-body').dispatchEvent(new Event('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new Event('contextmenu', { bubbles: true, cancelable: true }));
    expect(seen).toEqual([]);
    overlay.close();
    document.body.dispatchEvent(new Event('contextmenu', { bubbles: true, cancelable: true }));
    expect(seen).toEqual(['contextmenu']);
    for (const type of ['pointerdown', 'contextmenu']) document.removeEventListener(type, onDoc);
  });

  it('its title bar starts a window drag from the panel; the general tab sets preferences', async () => {
    const { prefs } = await setUp();
    $('.ov-bar').dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(overlay.interaction.press.beginFromPanel).toHaveBeenCalled();
    $('[data-ov-tab="general"]').click();
    expect([...overlay.el.querySelectorAll('[data-ov-pref]')].map((b) => [b.dataset.ovPref, b.classList.contains('on')]))
      .toEqual([['alwaysOnTop', true], ['clickThrough', false], ['autostart', true]]);
    $('[data-ov-pref="clickThrough"]').click();
    expect(prefs.setPreference).toHaveBeenCalledWith('clickThrough', true);
  });
});

describe('the developer\'s page switch', () => {
  it.each([
    ['?accOverlay=hand', true, true, 'hand'],
    ['?accOverlay', true, true, 'head'],
    ['?accOverlay=wing', true, true, 'head'],
    ['?accOverlay=hand', false, false, 'head'],
    ['?view=work', true, false, 'head'],
  ])('%s with editing %s opens: %s, on slot %s', async (search, editing, opens, slot) => {
    const { room } = await setUp();
    overlay.close();
    expect(overlay.openFromSwitch(search, editing)).toBe(opens);
    expect(overlay.isOpen).toBe(opens);
    expect(room.currentSlot).toBe(slot);
  });
});

describe('thumbnails', () => {
  function renderer({ fails = false } = {}) {
    return {
      renders: 0,
      setPixelRatio: vi.fn(),
      setSize: vi.fn(),
      render() { if (fails) throw new Error('context lost'); this.renders += 1; },
      domElement: { toDataURL: () => 'data:image/png;base64,AAAA' },
      dispose() {},
    };
  }

  it('puts the camera at the fixed direction, 0.5 / tan 14° × 1.18 of the largest extent away', () => {
    const box = new Box3(new Vector3(-1, -0.5, -0.25), new Vector3(1, 0.5, 0.25));
    const p = thumbnailCameraPosition(box);
    expect(p.length()).toBeCloseTo((2 * 0.5 / Math.tan((14 * Math.PI) / 180)) * 1.18, 6);
    expect(p.clone().normalize().toArray().map((n) => n.toFixed(4))).toEqual(new Vector3(0.35, 0.42, 1).normalize().toArray().map((n) => n.toFixed(4)));
    expect(thumbnailCameraPosition(new Box3(new Vector3(), new Vector3())).length()).toBeCloseTo((0.5 / Math.tan((14 * Math.PI) / 180)) * 1.18, 6);
  });

  it('draws each id once; the first failure is logged once and turns pictures off', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const good = renderer();
    const t = new Thumbnails({ createRenderer: () => good });
    const { scene } = makeProp();
    const loaded = { scale: scene.scale.clone(), position: scene.position.clone() };
    expect(t.thumbnail('a', scene, loaded)).toBe('data:image/png;base64,AAAA');
    t.thumbnail('a', scene, loaded);
    expect(good.renders).toBe(1);
    expect(good.setPixelRatio).toHaveBeenCalledWith(2);
    t.forget('a');
    t.thumbnail('a', scene, loaded);
    expect(good.renders).toBe(2);
    expect(scene.parent).toBeNull();

    const broken = new Thumbnails({ createRenderer: () => renderer({ fails: true }) });
    expect(broken.thumbnail('a', scene, loaded)).toBeNull();
    expect(broken.thumbnail('b', scene, loaded)).toBeNull();
    expect(warn.mock.calls.filter(([text]) => text === THUMB_FAILED)).toHaveLength(1);
  });
});
