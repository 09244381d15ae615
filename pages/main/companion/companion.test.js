import { describe, expect, it, vi } from 'vitest';
import { CompanionClient, TEXTS } from './companion_client.js';
import { switchTabTarget } from './dialog.js';
import { countdownText, elapsedMs, remainingSeconds, sessionView } from './session_math.js';
import {
  barPercent, cardStages, durationText, levelsUp, stageMs, stageTimeline, stageTotal,
} from './settlement_stages.js';

describe('countdown', () => {
  it.each([
    [7500, '02:05:00'],
    [300, '00:05:00'],
    [89700, '24:55:00'],
    [59, '00:00:59'],
    [0, '00:00:00'],
  ])('%s s reads %s', (s, text) => expect(countdownText(s)).toBe(text));

  const view = { total: 300, activeMs: 60000, checkpointAt: 1000, paused: false };
  it.each([
    ['running, 10.5 s after the checkpoint', view, 11500, 70500, 230],
    ['paused: time after the checkpoint does not count', { ...view, paused: true }, 500000, 60000, 240],
    ['running past the target stops at it', view, 10_000_000, 300000, 0],
    ['a clock behind the checkpoint adds nothing', view, 0, 60000, 240],
  ])('%s', (_, v, now, elapsed, remaining) => {
    expect(elapsedMs(v, now)).toBe(elapsed);
    expect(remainingSeconds(v, now)).toBe(remaining);
  });

  it('builds the view from the core session, labelling known activities', () => {
    const s = { sessionId: 's', activityId: 'work', targetSeconds: 300, startedAt: 1, activeMs: 2, checkpointAt: 3, paused: true, recoveryKind: 'normal' };
    expect(sessionView(s)).toEqual({ id: 's', activityId: 'work', activity: '一起工作', total: 300, startedAt: 1, activeMs: 2, checkpointAt: 3, paused: true, recoveryKind: 'normal' });
    expect(sessionView({ ...s, activityId: 'dance', recoveryKind: undefined })).toMatchObject({ activity: 'dance', recoveryKind: null });
  });
});

describe('settlement card stages', () => {
  const crossing = {
    actualDelta: 10, effectiveSeconds: 3000, currentLevel: 6, levelLower: 100, levelUpper: null, afterTotal: 105,
    progressStages: [
      { level: 5, lower: 60, upper: 100, fromTotal: 95, toTotal: 100 },
      { level: 6, lower: 100, upper: null, fromTotal: 100, toTotal: 105 },
    ],
  };

  it('plays the settlement stages, or one still stage at the final total', () => {
    expect(cardStages(crossing)).toBe(crossing.progressStages);
    expect(levelsUp(crossing)).toBe(true);
    const flat = { ...crossing, currentLevel: 2, levelLower: 6, levelUpper: 20, afterTotal: 8, progressStages: [] };
    expect(cardStages(flat)).toEqual([{ level: 2, lower: 6, upper: 20, fromTotal: 8, toTotal: 8 }]);
    expect(levelsUp(flat)).toBe(false);
  });

  it.each([
    [1, 850], [2, 850], [3, 800], [5, 480],
  ])('%s stages take %s ms each (never more than 850)', (count, ms) => {
    expect(stageMs(count)).toBe(ms);
  });

  it('starts 220 ms after the first frame and leaves 180 ms between stages', () => {
    expect(stageTimeline(3)).toEqual([{ start: 220, end: 1020 }, { start: 1200, end: 2000 }, { start: 2180, end: 2980 }]);
  });

  it('eases the total out and fills the bar within the stage, full at the top level', () => {
    const stage = crossing.progressStages[0];
    expect(stageTotal(stage, 0, 850)).toBe(95);
    expect(stageTotal(stage, 425, 850)).toBeCloseTo(95 + 5 * 0.875, 9);
    expect(stageTotal(stage, 5000, 850)).toBe(100);
    expect(barPercent(stage, 80)).toBe(50);
    expect(barPercent(stage, 10)).toBe(0);
    expect(barPercent(crossing.progressStages[1], 105)).toBe(100);
    expect(barPercent({ lower: 6, upper: 6 }, 7)).toBe(100); // a zero-width level divides by 1
    expect(durationText(3000)).toBe('50分0秒');
    expect(durationText(301)).toBe('5分1秒');
  });
});

describe('switch dialog Tab', () => {
  it.each([
    [true, false, 'confirm'],
    [true, true, 'cancel'],
    [false, false, 'cancel'],
    [false, true, 'cancel'],
  ])('from cancel %s, shift %s → %s', (fromCancel, shift, target) => {
    expect(switchTabTarget(fromCancel, shift)).toBe(target);
  });
});

// A core that answers each command when the test says so.
function fakeCore() {
  const calls = [];
  const invoke = vi.fn((command, args) => new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })));
  return { calls, invoke };
}

const session = (over = {}) => ({
  sessionId: 's1', activityId: 'work', targetSeconds: 300, startedAt: 0, activeMs: 0, checkpointAt: 0,
  paused: false, recoveryKind: null, ...over,
});
const record = { sessionId: 's1', targetSeconds: 300, effectiveSeconds: 300, startedAt: 0, endedAt: 300000, endReason: 'completed' };

function makeClient(now = () => 0) {
  const core = fakeCore();
  const holder = { current: null, set(v) { this.current = v; } };
  const toast = vi.fn();
  const ended = vi.fn();
  const views = { showSettlement: vi.fn(), hideTimer: vi.fn(), showRecovery: vi.fn(), hideRecovery: vi.fn() };
  const client = new CompanionClient({
    invoke: core.invoke, session: holder, toast, views, now, onEnded: ended,
    setInterval: () => 0, clearInterval: () => {},
  });
  return { client, core, holder, toast, ended, views };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

async function running(now) {
  const t = makeClient(now);
  const restored = t.client.restore();
  t.core.calls.shift().resolve({ current: null });
  await restored;
  const started = t.client.start('一起工作', 300);
  t.core.calls.shift().resolve(session());
  await started;
  return t;
}

describe('companion client', () => {
  it.each([
    ['an unknown label', '一起跳舞', 300],
    ['seconds under 300', '一起工作', 299],
    ['seconds over 89700', '一起工作', 89701],
    ['fractional seconds', '一起工作', 300.5],
  ])('refuses to start with %s', async (_, label, seconds) => {
    const t = makeClient();
    const restored = t.client.restore();
    t.core.calls.shift().resolve({ current: null });
    await restored;
    expect(await t.client.start(label, seconds)).toBe(false);
    expect(t.core.invoke).toHaveBeenCalledTimes(1);
  });

  it('blocks starting silently when the restore failed, and starts once on a double confirm', async () => {
    const t = makeClient();
    const restored = t.client.restore();
    t.core.calls.shift().reject('磁盘坏了');
    await restored;
    expect(t.toast).toHaveBeenCalledWith(TEXTS.restoreFailed, 5000);
    expect(await t.client.start('一起工作', 300)).toBe(false);
    expect(t.toast).toHaveBeenCalledTimes(1);

    const ok = makeClient();
    const r = ok.client.restore();
    ok.core.calls.shift().resolve({ current: null });
    await r;
    const first = ok.client.start('一起工作', 300);
    expect(await ok.client.start('一起工作', 300)).toBe(false); // busy
    ok.core.calls.shift().resolve(session());
    expect(await first).toBe(true);
    expect(ok.core.calls).toHaveLength(0);
    expect(await ok.client.start('看电影', 300)).toBe(false); // a session exists
  });

  it('shares one finalise in flight and refuses one while another command runs', async () => {
    const t = await running();
    const a = t.client.finalize('stopped');
    const b = t.client.finalize('completed', 's1');
    expect(b).toBe(a);
    expect(await t.client.finalize('stopped', 'other')).toBe(false);
    expect(t.core.calls).toHaveLength(1);
    t.core.calls.shift().resolve({ record: { ...record, endReason: 'stopped' }, settlement: { actualDelta: 1 }, replayed: false });
    expect(await a).toBe(true);
    expect(t.holder.current).toBe(null);
    expect(t.ended).toHaveBeenCalledWith(expect.objectContaining({ id: 's1', activity: '一起工作', reason: 'stopped' }));
    expect(t.views.showSettlement).toHaveBeenCalledTimes(1);

    const busy = await running();
    const pausing = busy.client.togglePause();
    expect(await busy.client.finalize('stopped')).toBe(false);
    busy.core.calls.shift().resolve(session({ paused: true }));
    await pausing;
    expect(busy.holder.current.paused).toBe(true);
  });

  it.each([
    ['awarded', { actualDelta: 2, resultReason: 'awarded' }, false, 'card', null],
    ['capped', { actualDelta: 0, resultReason: 'daily_cap' }, false, null, TEXTS.dailyCap],
    ['too short', { actualDelta: 0, resultReason: 'insufficient_duration' }, false, null, TEXTS.recorded],
    ['replayed', { actualDelta: 2, resultReason: 'awarded' }, true, null, null],
  ])('after a finalise (%s) shows the card or the right toast', async (_, settlement, replayed, card, toast) => {
    const t = await running();
    const done = t.client.stop();
    t.core.calls.shift().resolve({ record, settlement, replayed });
    await done;
    expect(t.views.showSettlement).toHaveBeenCalledTimes(card ? 1 : 0);
    expect(t.toast.mock.calls).toEqual(toast ? [[toast]] : []);
    expect(t.holder.current).toBe(null);
  });

  it('completes at zero once, and after a failure retries no sooner than 5 s later', async () => {
    let now = 0;
    const t = await running(() => now);
    now = 299_999;
    t.client.refresh();
    expect(t.core.calls).toHaveLength(0);
    now = 300_000;
    t.client.refresh();
    t.client.refresh();
    expect(t.core.calls.map((c) => c.args)).toEqual([{ sessionId: 's1', reason: 'completed' }]);
    t.core.calls.shift().reject('只读文件系统');
    await flush();
    expect(t.toast).toHaveBeenLastCalledWith(TEXTS.finalizeFailed);
    now = 304_999;
    t.client.refresh();
    expect(t.core.calls).toHaveLength(0);
    now = 305_000;
    t.client.refresh();
    expect(t.core.calls).toHaveLength(1);
    t.core.calls.shift().resolve({ record, settlement: null, replayed: false });
    await flush();
    expect(t.holder.current).toBe(null);
    t.client.refresh();
    expect(t.core.calls).toHaveLength(0);
  });

  it('never completes a paused session with no time left', async () => {
    const t = makeClient(() => 10_000_000);
    const restored = t.client.restore();
    t.core.calls.shift().resolve({ current: session({ paused: true, activeMs: 300000, recoveryKind: 'interrupted' }) });
    await restored;
    expect(t.views.showRecovery).toHaveBeenCalledTimes(1);
    t.client.refresh();
    expect(t.core.calls).toHaveLength(0);
    // "End and save" of a crashed session ends it as interrupted.
    const ending = t.client.endRecovered();
    expect(t.core.calls[0].args).toEqual({ sessionId: 's1', reason: 'interrupted' });
    t.core.calls.shift().resolve({ record: { ...record, endReason: 'interrupted' }, settlement: null, replayed: false });
    expect(await ending).toBe(true);
    expect(t.views.hideRecovery).toHaveBeenCalled();
  });

  it('checkpoints only a running session while nothing else runs', async () => {
    const t = await running();
    t.client.checkpoint();
    expect(t.core.calls.map((c) => c.command)).toEqual(['companion_checkpoint']);
    t.core.calls.shift().reject('磁盘满了');
    await flush();
    expect(t.toast).toHaveBeenCalledWith(TEXTS.checkpointFailed);
    const pausing = t.client.togglePause();
    t.client.checkpoint(); // busy
    t.core.calls.shift().resolve(session({ paused: true }));
    await pausing;
    t.client.checkpoint(); // paused
    expect(t.core.calls).toHaveLength(0);
  });
});
