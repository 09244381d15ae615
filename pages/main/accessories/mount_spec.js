// From a stored record to what the accessory manager mounts: the bone the running
// character carries that slot on, and the placement copied so edits never reach the record.
import { DEFAULT_HAT_ID } from './slots.js';

export const noMountText = (characterId, slot) => `[${characterId}] 未配置 ${slot} 挂点`;

/** The mount spec of `record` on the character of `profile`; throws for a slot it cannot carry. */
export function mountSpec(record, profile) {
  let bone = null;
  if (record.slot !== 'scene') {
    const mounts = profile.accessories?.mounts ?? {};
    bone = Object.hasOwn(mounts, record.slot) ? mounts[record.slot] : null;
    if (!bone) throw new Error(noMountText(profile.id, record.slot));
  }
  const spec = { ...record, anchor: [...record.anchor], bone };
  delete spec.data;
  if (spec.id === DEFAULT_HAT_ID) spec.enabled = false;
  return spec;
}
