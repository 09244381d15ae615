// The mount slots, the accessory record and its validity rule, and the built-in props.

/** The mount slots in display order; an unknown key falls back to the first row. */
export const SLOTS = Object.freeze([
  { key: 'scene', label: '场景', bone: null, anchor: [0, 0, 0], hint: '地面道具 · 场景物件' },
  { key: 'head', label: '头顶', bone: 'DEF-head', anchor: [0, 0.647, 0.05], hint: '帽子 · 王冠 · 发饰' },
  { key: 'face', label: '面部', bone: 'DEF-head', anchor: [0, 0.545, 0.1], hint: '眼镜 · 面罩 · 口罩' },
  { key: 'hand', label: '手部', bone: 'DEF-hand.R', anchor: [-0.162, 0.154, -0.018], hint: '手持道具 · 手套' },
  { key: 'back', label: '背部', bone: 'DEF-spine.002', anchor: [0, 0.247, -0.08], hint: '背包 · 翅膀 · 披风' },
  { key: 'tail', label: '尾巴', bone: 'DEF-tail.03', anchor: [0, 0.183, -0.306], hint: '尾环 · 蝴蝶结' },
].map((slot) => Object.freeze({ ...slot, anchor: Object.freeze(slot.anchor) })));

/** The slot row of `key` (the first row for an unknown key). */
export function slotInfo(key) {
  return SLOTS.find((slot) => slot.key === key) ?? SLOTS[0];
}

export function isSlotKey(key) {
  return SLOTS.some((slot) => slot.key === key);
}

/** A record is usable when its identity, placement and origin are of the right kinds. */
export function isValidRecord(record) {
  return Boolean(record) && typeof record === 'object'
    && typeof record.id === 'string'
    && typeof record.name === 'string'
    && Array.isArray(record.anchor) && record.anchor.length === 3
    && typeof record.widthRatio === 'number'
    && (record.origin === 'bundled' || record.origin === 'file');
}

export const DEFAULT_HAT_ID = 'hat_default';
export const WORK_SCENE_ID = 'lumo02_work_scene';

function bundled(fields) {
  return { origin: 'bundled', yawDeg: 0, pitchDeg: 0, rollDeg: 0, ...fields, anchor: [...fields.anchor] };
}

/**
 * Fresh copies of the built-in records (never shared, so callers may change them). The
 * hat sits on the crown of the current cats' heads, between and over the ears.
 */
export const builtIn = {
  hat: () => bundled({
    id: DEFAULT_HAT_ID, name: '宽檐帽', slot: 'head', url: 'models/accessories/Hat.glb',
    enabled: false, widthRatio: 0.5, anchor: [-0.001, 0.7, 0.03], pitchDeg: -15,
  }),
  hoe: () => bundled({
    id: 'hoe_work', name: '锄头', slot: 'hand', url: 'models/accessories/Hoe.glb',
    enabled: true, widthRatio: 0.28, anchor: [0, 0, 0], mountMode: 'bone-origin', activityOnly: 'work',
  }),
  stone: () => bundled({
    id: 'stone_work', name: '石头', slot: 'scene', url: 'models/accessories/Stone.glb',
    enabled: true, widthRatio: 0.3, anchor: [-0.45, 0, 0.6], mountMode: 'scene', activityOnly: 'work',
  }),
  workScene: () => bundled({
    id: WORK_SCENE_ID, name: '工作场景', slot: 'scene', url: 'models/accessories/SP_Lumo02_Work.glb',
    enabled: true, widthRatio: 1, sourceScale: 1, anchor: [0, 0, 0], mountMode: 'scene', activityOnly: 'work',
  }),
};
