// Developer switches in the pet page's URL, read once after the start-up mount:
//   accW accX accY accZ accYaw accPitch accRoll  override the first stored prop's placement
//                                                 (kept in memory; saved only if a later save happens)
//   accDebug                                      opens the bench in debug mode (editing flag on only)
//   settings[&slot=KEY]                           picks the import slot, opens the settings page
//   remind[&rmstage=2|3]                          opens the reminder capsule at that stage
// and the measured placement of the first mounted prop is logged.
import { EVENTS } from '../../../shared/commands.js';
import { isSlotKey } from '../slots.js';
import { measureProp } from './measure.js';

const OVERRIDES = { accW: 'widthRatio', accX: 0, accY: 1, accZ: 2, accYaw: 'yawDeg', accPitch: 'pitchDeg', accRoll: 'rollDeg' };

/** The first record's mount spec with the URL's numeric overrides; null when the URL has none. */
export function overriddenSpec(spec, params) {
  let next = null;
  for (const [name, field] of Object.entries(OVERRIDES)) {
    const raw = params.get(name);
    const value = raw === null || raw.trim() === '' ? NaN : Number(raw);
    if (!Number.isFinite(value)) continue;
    next ??= { ...spec, anchor: [...spec.anchor] };
    if (typeof field === 'number') next.anchor[field] = value;
    else next[field] = field === 'widthRatio' ? Math.max(0.005, value) : value;
  }
  return next;
}

/**
 * @param {{search: string, runtime: object|null, accessories: object, reminders: object,
 *   editingSettled: Promise<boolean>, emit: Function}} o
 */
export async function applyUrlSwitches({ search, runtime, accessories, reminders, editingSettled, emit }) {
  const params = new URLSearchParams(search);
  const manager = runtime?.accessories;
  const firstId = accessories.records[0]?.id;
  const first = firstId ? manager?.find(firstId) : null;
  const override = first && overriddenSpec(first.spec, params);
  if (override) {
    try { manager.place(first, override); } catch (error) { console.warn('[Lumo] 配饰 URL 覆盖无效', error); }
  }
  const mounted = manager?.items[0];
  if (mounted) {
    const { spec } = mounted;
    console.info('[Lumo] 配饰对位实测', JSON.stringify({
      id: spec.id, widthRatio: spec.widthRatio, anchor: spec.anchor,
      yawDeg: spec.yawDeg ?? 0, pitchDeg: spec.pitchDeg ?? 0, rollDeg: spec.rollDeg ?? 0,
      measured: measureProp(runtime.root, runtime.localBounds, mounted.prop),
    }));
  }
  if (params.has('accDebug') && mounted && await editingSettled) accessories.openBench(mounted.spec.id, 'debug');
  if (params.has('settings')) {
    const slot = params.get('slot');
    if (isSlotKey(slot)) accessories.currentSlot = slot;
    Promise.resolve(emit(EVENTS.searchOpenSettings, null)).catch(() => {});
  }
  if (params.has('remind')) {
    const stage = Number(params.get('rmstage'));
    if (stage === 2 || stage === 3) reminders.capsule.setStage(stage);
    else reminders.open();
  }
}
