// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMANDS, EVENTS } from '../../../shared/commands.js';
import { ACCESSORIES_HTML, AccessoriesBody, LOAD_TIMEOUT_MS } from './accessories_body.js';

const LUMO01 = {
  characterId: 'lumo01',
  epoch: 3,
  items: [
    { id: 'hat_default', name: '宽檐帽', slot: 'head', slotLabel: '头顶', enabled: false },
    { id: 'hoe_work', name: '锄头', slot: 'hand', slotLabel: '手部', enabled: true },
    { id: 'stone_work', name: '石头', slot: 'scene', slotLabel: '场景', enabled: true },
    { id: 'acc_x', name: '<b>花</b>', slot: 'head', slotLabel: '头顶', enabled: true },
  ],
};

function fakeBus({ emitFails = false } = {}) {
  const emitted = [];
  const handlers = new Map();
  return {
    emitted,
    handlers,
    emit: vi.fn(async (event, payload) => {
      if (emitFails) throw 'bus down';
      emitted.push([event, payload]);
    }),
    listen: vi.fn(async (event, fn) => {
      handlers.set(event, fn);
      return () => handlers.delete(event);
    }),
    invoke: vi.fn(async () => null),
    deliver(event, payload) { handlers.get(event)?.({ event, id: 1, payload }); },
  };
}

const flush = async () => { for (let i = 0; i < 8; i += 1) await Promise.resolve(); };
let body;
let root;

async function make({ editing = true, bus = fakeBus(), readDataUrl } = {}) {
  root = document.createElement('section');
  root.innerHTML = ACCESSORIES_HTML;
  document.body.append(root);
  body = new AccessoriesBody({ root, emit: bus.emit, listen: bus.listen, invoke: bus.invoke, editing, readDataUrl });
  body.load();
  await flush();
  return bus;
}

const list = () => root.querySelector('#accessory-list');
const rows = () => [...root.querySelectorAll('.accessory-row')].map((row) => [
  row.querySelector('strong').textContent,
  row.querySelector('span').textContent,
  [...row.querySelectorAll('button')].map((b) => b.textContent),
]);
const slotButton = (key) => root.querySelector(`.accessory-slot[data-slot="${key}"]`);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  body?.dispose();
  root?.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the rows of the chosen slot', () => {
  it.each([
    ['head', true, [
      ['宽檐帽', '头顶 · 已停用', ['启用', '微调', '删除']],
      ['<b>花</b>', '头顶 · 已启用', ['停用', '微调', '删除']],
    ]],
    ['hand', true, [['锄头', '手部 · 已启用', ['停用', '微调', '删除']]]],
    ['scene', false, [['石头', '场景 · 已启用', ['停用', '删除']]]],
    ['tail', true, []],
  ])('slot %s (editing %s)', async (slot, editing, expected) => {
    const bus = await make({ editing });
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    slotButton(slot).click();
    await flush();
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    expect(slotButton(slot).classList.contains('active')).toBe(true);
    expect(rows()).toEqual(expected);
    if (!expected.length) expect(list().textContent.trim()).toBe('＋ 添加配饰（选一个 .glb）');
    // Names are text, never markup.
    expect(list().querySelector('b')).toBeNull();
  });

  it('asks again on every slot click, showing the loading text until the answer', async () => {
    const bus = await make();
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    slotButton('hand').click();
    await flush();
    expect(list().textContent.trim()).toBe('正在读取配饰…');
    expect(bus.emitted.map(([e]) => e)).toEqual([EVENTS.accessoriesRequest, EVENTS.accessoriesRequest]);
    expect(bus.listen).toHaveBeenCalledTimes(2); // the state and error listeners, once
  });
});

describe('loading', () => {
  it('shows the failure and a retry after 5 s without an answer; retry asks again', async () => {
    const bus = await make();
    vi.advanceTimersByTime(LOAD_TIMEOUT_MS - 1);
    expect(list().textContent.trim()).toBe('正在读取配饰…');
    vi.advanceTimersByTime(1);
    expect(list().textContent).toContain('配饰读取失败，请确认桌宠已启动。');
    expect(console.warn).toHaveBeenCalledWith('[search] accessory communication failed', expect.anything());
    root.querySelector('#accessory-retry').click();
    await flush();
    expect(list().textContent.trim()).toBe('正在读取配饰…');
    expect(bus.emitted.filter(([e]) => e === EVENTS.accessoriesRequest)).toHaveLength(2);
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    vi.advanceTimersByTime(LOAD_TIMEOUT_MS * 2);
    expect(rows()).toHaveLength(2);
  });

  it('fails at once when the request cannot be sent', async () => {
    await make({ bus: fakeBus({ emitFails: true }) });
    expect(list().textContent).toContain('配饰读取失败，请确认桌宠已启动。');
  });

  it.each([
    ['no character', { ...LUMO01, characterId: null }],
    ['no items', { characterId: 'lumo01', epoch: 0 }],
    ['a text', 'state'],
  ])('ignores a state with %s', async (_, payload) => {
    const bus = await make();
    bus.deliver(EVENTS.accessoriesState, payload);
    vi.advanceTimersByTime(LOAD_TIMEOUT_MS);
    expect(list().textContent).toContain('配饰读取失败');
  });
});

describe('what the buttons send', () => {
  it('carries the character and epoch of the state on show', async () => {
    const bus = await make();
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    bus.deliver(EVENTS.accessoriesState, { ...LUMO01, characterId: 'lumo02', epoch: 4 });
    bus.emitted.length = 0;
    const press = async (act, id) => {
      root.querySelector(`[data-acc-act="${act}"][data-id="${id}"]`).click();
      await flush();
    };
    await press('toggle', 'hat_default');
    await press('remove', 'acc_x');
    await press('edit', 'hat_default');
    expect(bus.emitted).toEqual([
      [EVENTS.accessoriesAction, { id: 'hat_default', characterId: 'lumo02', epoch: 4, action: 'toggle' }],
      [EVENTS.accessoriesAction, { id: 'acc_x', characterId: 'lumo02', epoch: 4, action: 'remove' }],
      [EVENTS.accessoriesEdit, { id: 'hat_default', characterId: 'lumo02', epoch: 4 }],
    ]);
    expect(bus.invoke).toHaveBeenCalledWith(COMMANDS.closeCommand);
  });

  it('imports a chosen file into the selected slot as a data URL, then clears the chooser', async () => {
    const readDataUrl = vi.fn(async (file) => `data:model/gltf-binary;base64,${btoa(await file.text())}`);
    const bus = await make({ readDataUrl });
    const input = root.querySelector('#accessory-file');
    expect(root.querySelector('#accessory-add').disabled).toBe(true);
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    slotButton('back').click();
    await flush();
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    const opened = vi.spyOn(input, 'click').mockImplementation(() => {});
    root.querySelector('[data-acc-add]').click();
    expect(opened).toHaveBeenCalled();
    expect(body.choosing).toBe(true);
    Object.defineProperty(input, 'files', { configurable: true, value: [new File(['glTF'], 'wing.glb')] });
    input.dispatchEvent(new Event('change'));
    await flush();
    expect(body.choosing).toBe(false);
    expect(bus.emitted.at(-1)).toEqual([EVENTS.accessoriesImport, {
      characterId: 'lumo01', epoch: 3, name: 'wing.glb', data: 'data:model/gltf-binary;base64,Z2xURg==', slot: 'back',
    }]);
    expect(input.value).toBe('');
  });

  it('shows an import refusal from the pet page and a file that cannot be read', async () => {
    const bus = await make({ readDataUrl: async () => { throw new Error('gone'); } });
    bus.deliver(EVENTS.accessoriesState, LUMO01);
    bus.deliver(EVENTS.accessoriesError, '文件 4.0 MB，超过 4 MB 上限');
    expect(root.querySelector('#accessory-status').textContent).toBe('导入失败：文件 4.0 MB，超过 4 MB 上限');
    expect(console.warn).toHaveBeenCalledWith('[search] accessory import failed', '文件 4.0 MB，超过 4 MB 上限');
    await body.importFile(new File(['x'], 'x.glb'));
    expect(root.querySelector('#accessory-status').textContent).toBe('导入失败：文件读取失败');
    expect(bus.emitted.some(([e]) => e === EVENTS.accessoriesImport)).toBe(false);
  });
});
