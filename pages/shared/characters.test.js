import { describe, expect, it } from 'vitest';
import { assetUrl, CHARACTER_IDS, faceTextureList, getProfile } from './characters.js';
import { normalizeNodeName } from './node_names.js';

describe('asset URL', () => {
  it.each([
    ['characters/lumo01/Lumo_GameRig.glb', '/', '/characters/lumo01/Lumo_GameRig.glb'],
    ['characters/lumo02/表情图集-嘴巴.png', '/', '/characters/lumo02/%E8%A1%A8%E6%83%85%E5%9B%BE%E9%9B%86-%E5%98%B4%E5%B7%B4.png'],
    ['a b/c#d?.png', '/', '/a%20b/c%23d%3F.png'],
    ['x/y.json', '/base', '/base/x/y.json'],
    ['x/y.json', '/base/', '/base/x/y.json'],
  ])('%s under %s', (path, base, url) => {
    expect(assetUrl(path, base)).toBe(url);
  });
});

describe('registry', () => {
  it('refuses ids it does not own, including inherited keys', () => {
    for (const id of ['lumo03', 'toString', '__proto__', '']) expect(() => getProfile(id)).toThrow(`[${id}] 角色未注册`);
  });

  it('lists face textures in load order, neutral images only in legacy-default mode', () => {
    expect(faceTextureList(getProfile('lumo01'))).toEqual([
      'characters/lumo01/Lumo_Eyes_Atlas_v1.png', 'characters/lumo01/Lumo_Mouth_Atlas_v1.png',
      'characters/lumo01/Lumo_Eye.png', 'characters/lumo01/Lumo_Mouth.png',
    ]);
    expect(faceTextureList(getProfile('lumo02'))).toEqual([
      'characters/lumo02/表情图集-单眼-1.png', 'characters/lumo02/表情图集-嘴巴.png',
    ]);
  });

  it('gives each profile its own face-mesh names, distinct after normalising', () => {
    const [a, b] = CHARACTER_IDS.map(getProfile);
    expect(a.expressions.meshes).not.toBe(b.expressions.meshes);
    const names = Object.values(a.expressions.meshes).map(normalizeNodeName);
    expect(new Set(names).size).toBe(3);
  });

  it('keeps the case of clip names as the models carry them', () => {
    expect(getProfile('lumo02').animations.click).toBe('Baked_LuMo_Jump');
    expect(getProfile('lumo01').animations.click).toBe('Baked_Lumo_Jump');
    expect(getProfile('lumo01').animations.sleep).toBeUndefined();
  });
});
