import { LoopOnce } from 'three';
import { beforeEach, describe, expect, it } from 'vitest';
import { BehaviourController } from './behaviour.js';

// A mixer that plays actions on a clock: looping actions wrap, once actions stop at
// their end, pause and report "finished" like three's mixer.
class FakeAction {
  constructor(mixer, name, duration) {
    this.mixer = mixer;
    this.clip = { name, duration };
    this.time = 0;
    this.paused = false;
    this.running = false;
    this.loop = null;
    this.clampWhenFinished = false;
    this.fadedFrom = null;
  }
  getClip() { return this.clip; }
  stopFading() { return this; }
  reset() { this.time = 0; this.paused = false; return this; }
  setEffectiveWeight() { return this; }
  setEffectiveTimeScale() { return this; }
  setLoop(mode) { this.loop = mode; return this; }
  play() { this.running = true; this.mixer.playing.add(this); return this; }
  stop() { this.running = false; this.mixer.playing.delete(this); return this; }
  crossFadeFrom(previous) { this.fadedFrom = previous; return this; }
  isRunning() { return this.running && !this.paused; }
}

class FakeMixer {
  constructor() { this.time = 0; this.playing = new Set(); this.listeners = []; }
  addEventListener(type, fn) { if (type === 'finished') this.listeners.push(fn); }
  removeEventListener(type, fn) { this.listeners = this.listeners.filter((f) => f !== fn); }
  update(dt) {
    this.time += dt;
    for (const a of [...this.playing]) {
      if (a.paused) continue;
      a.time += dt;
      if (a.loop === LoopOnce && a.time >= a.clip.duration) {
        a.time = a.clip.duration;
        a.paused = true;
        for (const fn of this.listeners) fn({ type: 'finished', action: a });
      } else if (a.time >= a.clip.duration) {
        a.time %= a.clip.duration;
      }
    }
  }
}

const face = (cells, autoBlink = false) => ({
  loop: true, autoBlink, interpolation: 'STEP', duration: 1,
  tracks: { Eye_L: [[0, cells[0]]], Eye_R: [[0, cells[1]]], Mouth: [[0, cells[2]]] },
});

function make(clips) {
  const mixer = new FakeMixer();
  const actions = Object.fromEntries(Object.entries(clips).map(([role, [name, d]]) => [role, new FakeAction(mixer, name, d)]));
  const applied = [];
  const expressions = {
    clips: {
      Idle: face([0, 0, 0], true), Jump: { ...face([3, 3, 2]), tracks: { Eye_L: [[0, 0], [0.5, 3]], Eye_R: [[0, 0]], Mouth: [[0, 0]] } },
      Work: face([5, 5, 5]), Sleep: face([4, 4, 0]),
    },
  };
  const controller = new BehaviourController({
    mixer, actions, expressions,
    applyExpressions: (cells, autoBlink, reset) => applied.push({ cells: [...cells], autoBlink, reset }),
    preparePose: () => {},
  });
  return { controller, mixer, actions, applied };
}

const LUMO02 = { idle: ['Idle', 2], click: ['Jump', 1], work: ['Work', 2], companion: ['Jump', 1], sleep: ['Sleep', 2] };
const LUMO01 = { idle: ['Idle', 2], click: ['Jump', 1], work: ['Work', 2], companion: ['Jump', 1], sleep: ['Jump', 1] };
const work = (paused = false, extra = {}) => ({ id: 's1', activityId: 'work', paused, ...extra });

function run(controller, seconds, step = 0.05) {
  for (let t = 0; t < seconds - 1e-9; t += step) controller.update(step);
}

describe('behaviour controller', () => {
  let t;
  beforeEach(() => { t = make(LUMO02); });

  it('starts idle, looping the idle clip with its face', () => {
    expect([t.controller.state, t.controller.role]).toEqual(['idle', 'idle']);
    expect(t.controller.active).toBe(t.actions.idle);
    expect(t.applied.at(-1)).toEqual({ cells: [0, 0, 0], autoBlink: true, reset: true });
  });

  it('jumps once on a click, refuses a second click during the jump, then returns to idle', () => {
    expect(t.controller.requestClick()).toBe(true);
    expect(t.controller.state).toBe('click');
    expect(t.actions.click.fadedFrom).toBe(t.actions.idle);
    run(t.controller, 0.6);
    expect(t.applied.at(-1).cells).toEqual([3, 0, 0]); // face follows the jump's own time
    const generation = t.controller.generation;
    expect(t.controller.requestClick()).toBe(false);
    expect(t.controller.generation).toBe(generation); // not restarted
    run(t.controller, 0.5);
    expect(t.controller.state).toBe('idle');
    expect(t.controller.active).toBe(t.actions.idle);
  });

  it('refuses a click while a session runs, and jumps while it is paused', () => {
    t.controller.syncCompanion(work());
    expect(t.controller.requestClick()).toBe(false);
    expect(t.controller.role).toBe('work');
    t.controller.syncCompanion(work(true));
    expect(t.controller.role).toBe('idle');
    expect(t.controller.requestClick()).toBe(true);
    run(t.controller, 1.2);
    expect(t.controller.state).toBe('idle');
  });

  it('ignores the jump finishing late once a session has started', () => {
    t.controller.requestClick();
    run(t.controller, 0.9);
    t.controller.syncCompanion(work());
    run(t.controller, 0.5);
    expect([t.controller.state, t.controller.role]).toEqual(['companion', 'work']);
    expect(t.controller.active).toBe(t.actions.work);
    expect(t.applied.at(-1).cells).toEqual([5, 5, 5]);
  });

  it('stops the outgoing clip once its fade is over', () => {
    t.controller.syncCompanion(work());
    expect(t.actions.idle.running).toBe(true);
    run(t.controller, 0.2);
    expect(t.actions.idle.running).toBe(false);
    expect(t.controller.outgoing).toBeNull();
  });

  it('re-syncing the same id, activity and paused flag does nothing', () => {
    t.controller.syncCompanion(work());
    run(t.controller, 0.5);
    const generation = t.controller.generation;
    const time = t.actions.work.time;
    t.controller.syncCompanion(work(false, { targetSeconds: 99, elapsed: 3 }));
    expect(t.controller.generation).toBe(generation);
    expect(t.actions.work.time).toBe(time);
  });

  it('restarts the activity clip from its start when resumed', () => {
    t.controller.syncCompanion(work());
    run(t.controller, 0.5);
    t.controller.syncCompanion(work(true));
    t.controller.syncCompanion(work(false));
    expect(t.controller.role).toBe('work');
    expect(t.actions.work.time).toBe(0);
  });

  it.each([
    ['lumo02', LUMO02, 'sleep', 'Sleep'],
    ['lumo01', LUMO01, 'sleep', 'Jump'],
    ['lumo02', LUMO02, 'movie', 'Jump'],
  ])('%s in a %s session loops %s', (_, clips, activityId, clip) => {
    const { controller, actions } = make(clips);
    controller.syncCompanion({ id: 's', activityId, paused: false });
    expect(controller.active.getClip().name).toBe(clip);
    expect(controller.state).toBe('companion');
    run(controller, 2.5);
    expect(controller.active).toBe(actions[activityId === 'movie' ? 'companion' : 'sleep']);
  });

  it('preview forgets the session so the next sync re-applies it', () => {
    t.controller.syncCompanion(work());
    t.controller.preview('idle', true);
    expect(t.controller.role).toBe('idle');
    t.controller.syncCompanion(work());
    expect(t.controller.role).toBe('work');
  });

  it('reports real work only while the work clip runs for a work session', () => {
    expect(t.controller.isRealWorkActive('Work')).toBe(false);
    t.controller.syncCompanion(work());
    expect(t.controller.isRealWorkActive('Work')).toBe(true);
    expect(t.controller.isRealWorkActive('Idle')).toBe(false);
    expect(t.controller.isRealWorkActive('')).toBe(false);
    t.controller.preview('work', false);
    expect(t.controller.isRealWorkActive('Work')).toBe(true);
    t.controller.dispose();
    expect(t.controller.isRealWorkActive('Work')).toBe(false);
    expect(t.controller.requestClick()).toBe(false);
  });
});
