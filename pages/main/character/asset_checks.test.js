import { describe, expect, it } from 'vitest';
import { getProfile } from '../../shared/characters.js';
import { characterError, checkAtlasSize, checkClips, checkGlbMagic, checkNodes, NOT_A_GLB } from './asset_checks.js';

const lumo02 = getProfile('lumo02');
const URL = lumo02.expressionsUrl;
const MODEL = [
  ['Baked_Lumo_Idle', 1.9583333333333333],
  ['Baked_LuMo_Jump', 6.208333333333333],
  ['Baked_Lumo_Sleep', 2],
  ['Baked_Lumo_Work', 1.9583333333333333],
];
const clips = (list = MODEL) => list.map(([name, duration]) => ({ name, duration }));
const faces = (list = MODEL) => ({ clips: Object.fromEntries(list.map(([name, duration]) => [name, { duration }])) });
const names = (list = MODEL) => list.map(([n]) => n);

describe('clip cross-checks', () => {
  it('accepts the shipped clip set', () => {
    expect(() => checkClips(lumo02, names(), clips(), faces())).not.toThrow();
  });

  it.each([
    [0.00005, null],
    [-0.00005, null],
    [0.001, `Baked_Lumo_Idle: GLB 时长 1.9583333333333333 与 ${URL} 时长 ${1.9583333333333333 + 0.001} 不一致`],
  ])('an expression clip %s s off the model clip: %s', (offset, message) => {
    const list = MODEL.map(([n, d], i) => [n, i === 0 ? d + offset : d]);
    const check = () => checkClips(lumo02, names(), clips(), faces(list));
    if (message) expect(check).toThrow(message); else expect(check).not.toThrow();
  });

  it.each([
    ['an empty name in the JSON', () => checkClips(lumo02, [...names(), ''], clips(), faces()), 'GLB 动画名称为空或重复'],
    ['a duplicate parsed clip', () => checkClips(lumo02, names(), clips([...MODEL, MODEL[0]]), faces()), '解析后的动画名称为空或重复'],
    ['a profile clip the model lacks (case matters)', () => {
      const list = MODEL.map(([n, d]) => [n === 'Baked_LuMo_Jump' ? 'Baked_Lumo_Jump' : n, d]);
      return checkClips(lumo02, names(list), clips(list), faces(list));
    }, '配置指向不存在的动画 Baked_LuMo_Jump'],
    ['a model clip without a face clip', () => checkClips(lumo02, names(), clips(), faces(MODEL.slice(0, 3))), `Baked_Lumo_Work: ${URL} 缺少对应动画`],
    ['a face clip without a model clip', () => checkClips(lumo02, names(), clips(), faces([...MODEL, ['Extra', 1]])), `${URL} 包含 GLB 不存在的动画 Extra`],
  ])('rejects %s', (_, check, message) => {
    expect(check).toThrow(message);
  });
});

describe('node checks', () => {
  const patches = ['Lumo_Eye_ExpressionL', 'Lumo_Eye_ExpressionR', 'Lumo_Mouth_Expression'].map((name) => ({ name, isMesh: true }));
  const head = { name: 'DEF-head', isBone: true };

  it('matches each patch by its normalised name, through the original node name', () => {
    const nodes = [{ name: 'Lumo_Eye_Expression.L', isMesh: true }, patches[1], patches[2], head];
    expect(checkNodes(lumo02, nodes).has('DEF-head')).toBe(true);
  });

  it.each([
    ['a missing mouth', [patches[0], patches[1], head], 'Mouth: 预期恰好一个 Lumo_Mouth_Expression 网格，实际 0'],
    ['two left eyes', [...patches, patches[0], head], 'Eye_L: 预期恰好一个 Lumo_Eye_ExpressionL 网格，实际 2'],
    ['no head bone', patches, '缺少头部骨骼 DEF-head'],
  ])('rejects %s', (_, nodes, message) => {
    expect(() => checkNodes(lumo02, nodes)).toThrow(message);
  });

  it('rejects patch names that collide after normalising', () => {
    const colliding = { ...lumo02, expressions: { ...lumo02.expressions, meshes: { Eye_L: 'Eye.A', Eye_R: 'EyeA', Mouth: 'Mouth' } } };
    expect(() => checkNodes(colliding, [...patches, head])).toThrow('三个表情通道不能映射到同一个网格');
  });
});

describe('atlas size', () => {
  it.each([
    [1536, 1024, true],
    [3, 2, true],
    [1500, 1024, false],
    [1536, 1023, false],
    [1536, 1536, false],
  ])('%i×%i accepted: %s', (w, h, ok) => {
    if (ok) expect(() => checkAtlasSize(w, h)).not.toThrow();
    else expect(() => checkAtlasSize(w, h)).toThrow(`图集尺寸 ${w}×${h} 不符合 3×2 正方形格子`);
  });
});

describe('GLB magic', () => {
  const bytes = (text) => new TextEncoder().encode(text).buffer;
  it.each([
    ['an HTML page', bytes('<!doctype html><html></html>'), false],
    ['a short glTF header', bytes('glTF\u0002\u0000'), false],
    ['a GLB header', bytes('glTF\u0002\u0000\u0000\u0000\u0010\u0000\u0000\u0000'), true],
  ])('%s', (_, buffer, ok) => {
    if (ok) expect(() => checkGlbMagic(buffer)).not.toThrow();
    else expect(() => checkGlbMagic(buffer)).toThrow(NOT_A_GLB);
  });
});

describe('loader error form', () => {
  it.each([
    [new Error('HTTP 404'), '[lumo02] a.glb: HTTP 404'],
    [new Error('[lumo02] 模型包围盒无效'), '[lumo02] 模型包围盒无效'],
    ['boom', '[lumo02] a.glb: 资源读取或图片解码失败'],
  ])('%s becomes %s', (thrown, message) => {
    expect(characterError('lumo02', 'a.glb', thrown).message).toBe(message);
  });
});
