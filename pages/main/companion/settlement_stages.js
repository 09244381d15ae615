// The award card's level animation as numbers: which stages it plays, how long each
// lasts, what total it shows at a moment, and how full the bar is.

export const STAGE_MAX_MS = 850;
export const STAGES_TOTAL_MS = 2400;
export const FIRST_STAGE_DELAY_MS = 220;
export const STAGE_GAP_MS = 180;

/** The stages to play: the settlement's own, or one still stage at its final total. */
export function cardStages(settlement) {
  const stages = settlement.progressStages ?? [];
  if (stages.length > 0) return stages;
  return [{
    level: settlement.currentLevel,
    lower: settlement.levelLower,
    upper: settlement.levelUpper,
    fromTotal: settlement.afterTotal,
    toTotal: settlement.afterTotal,
  }];
}

/** True when the card should end with a level-up. */
export function levelsUp(settlement) {
  return cardStages(settlement)[0].level !== settlement.currentLevel;
}

/** Milliseconds each stage takes when there are `count` of them. */
export function stageMs(count) {
  return Math.min(STAGE_MAX_MS, STAGES_TOTAL_MS / Math.max(1, count));
}

/** The total shown `elapsed` ms into a stage of length `ms` (ease-out cubic). */
export function stageTotal(stage, elapsed, ms) {
  const n = Math.min(1, Math.max(0, elapsed / ms));
  return stage.fromTotal + (stage.toTotal - stage.fromTotal) * (1 - (1 - n) ** 3);
}

/** The bar's fill (percent) for `total` within a stage; full at the top level. */
export function barPercent(stage, total) {
  if (stage.upper === null || stage.upper === undefined) return 100;
  const span = Math.max(1, stage.upper - stage.lower);
  return Math.min(100, Math.max(0, ((total - stage.lower) / span) * 100));
}

/** "<m>分<s>秒" of whole seconds. */
export function durationText(seconds) {
  return `${Math.floor(seconds / 60)}分${seconds % 60}秒`;
}

/**
 * The animation's plan: when each stage starts and ends (ms after the first frame),
 * stage i + 1 starting 180 ms after stage i is complete.
 */
export function stageTimeline(count) {
  const ms = stageMs(count);
  const plan = [];
  let start = FIRST_STAGE_DELAY_MS;
  for (let i = 0; i < count; i += 1) {
    plan.push({ start, end: start + ms });
    start += ms + STAGE_GAP_MS;
  }
  return plan;
}
