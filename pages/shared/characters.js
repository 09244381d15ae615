// The character registry: every pet the stage can show, with where its files live,
// how its face patches and clips are named, how it is sized, lit and dressed.

function faceMeshes() {
  return { Eye_L: 'Lumo_Eye_Expression.L', Eye_R: 'Lumo_Eye_Expression.R', Mouth: 'Lumo_Mouth_Expression' };
}

function display(legacyBodyCorrection) {
  return { targetHeight: 2.35, scaleCorrection: 1, rotation: [0, 0, 0], headBone: 'DEF-head', legacyBodyCorrection };
}

const REGISTRY = Object.freeze({
  lumo01: {
    id: 'lumo01',
    displayName: 'Lumo 01',
    modelUrl: 'characters/lumo01/Lumo_GameRig.glb',
    expressionsUrl: 'characters/lumo01/Lumo_GameRig_Expressions.json',
    expressions: {
      mode: 'legacy-default',
      proceduralGaze: true,
      uvSpace: 'cell',
      eyesUrl: 'characters/lumo01/Lumo_Eyes_Atlas_v1.png',
      mouthUrl: 'characters/lumo01/Lumo_Mouth_Atlas_v1.png',
      defaultEyeUrl: 'characters/lumo01/Lumo_Eye.png',
      defaultMouthUrl: 'characters/lumo01/Lumo_Mouth.png',
      columns: 3,
      rows: 2,
      indexOrigin: 'top-left',
      blinkIndex: 1,
      meshes: faceMeshes(),
    },
    animations: {
      idle: 'Baked_Lumo_Idle',
      click: 'Baked_Lumo_Jump',
      work: { clip: 'Baked_Lumo_Work', placeholder: false },
      companionPlaceholder: 'Baked_Lumo_Jump',
    },
    display: display(true),
    accessories: {
      profile: 'lumo01',
      inheritLegacyEquipment: true,
      adaptation: 'legacy',
      mounts: { head: 'DEF-head', face: 'DEF-head', hand: 'DEF-hand.R', back: 'DEF-spine.002', tail: 'DEF-tail.03' },
      workPropsClip: 'Baked_Lumo_Work',
    },
  },
  lumo02: {
    id: 'lumo02',
    displayName: 'Lumo 02',
    modelUrl: 'characters/lumo02/Lumo_GameRig.glb',
    expressionsUrl: 'characters/lumo02/Lumo_GameRig_Expressions.json',
    expressions: {
      mode: 'atlas-only',
      proceduralGaze: false,
      uvSpace: 'atlas-first-cell',
      eyesUrl: 'characters/lumo02/表情图集-单眼-1.png',
      mouthUrl: 'characters/lumo02/表情图集-嘴巴.png',
      columns: 3,
      rows: 2,
      indexOrigin: 'top-left',
      blinkIndex: 5,
      meshes: faceMeshes(),
    },
    animations: {
      idle: 'Baked_Lumo_Idle',
      click: 'Baked_LuMo_Jump',
      work: { clip: 'Baked_Lumo_Work', placeholder: false },
      companionPlaceholder: 'Baked_LuMo_Jump',
      sleep: 'Baked_Lumo_Sleep',
    },
    display: display(false),
    lighting: { sky: 0xe5fcff, ground: 0xb6cddd, key: 0xdafaff, fill: 0xe1fcff, intensityScale: 0.88 },
    accessories: {
      profile: 'lumo02',
      inheritLegacyEquipment: false,
      adaptation: 'pending',
      mounts: { head: 'DEF-head', face: 'DEF-head', hand: 'DEF-hand.R', back: 'DEF-spine.002' },
      workPropsClip: 'Baked_Lumo_Work',
    },
  },
});

/** Ids of every registered character, in registry order. */
export const CHARACTER_IDS = Object.freeze(Object.keys(REGISTRY));
export const DEFAULT_CHARACTER_ID = 'lumo02';
export const FALLBACK_CHARACTER_ID = 'lumo01';

/** True when `id` names a registered character (own keys only). */
export function isCharacterId(id) {
  return typeof id === 'string' && Object.hasOwn(REGISTRY, id);
}

/** The profile of a registered character; throws "[<id>] 角色未注册" for any other id. */
export function getProfile(id) {
  if (!isCharacterId(id)) throw new Error(`[${id}] 角色未注册`);
  return REGISTRY[id];
}

/**
 * The URL of an asset path below `base` ("/" by default): each path segment is
 * percent-encoded on its own, so non-ASCII file names are fetched encoded.
 */
export function assetUrl(path, base = '/') {
  const root = base.endsWith('/') ? base : `${base}/`;
  return root + String(path).split('/').map(encodeURIComponent).join('/');
}

/** The face textures of a profile in load order: atlases, then the neutral images in legacy-default mode. */
export function faceTextureList(profile) {
  const e = profile.expressions;
  const list = [e.eyesUrl, e.mouthUrl];
  if (e.mode === 'legacy-default') list.push(e.defaultEyeUrl, e.defaultMouthUrl);
  return list;
}
