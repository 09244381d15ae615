// @vitest-environment happy-dom
// The stage's frame loop on a display-frame clock of its own: a held pose stops
// drawing, and whatever changes the pet (a click, a session start, a reminder firing)
// draws on the very next frame; a toast is placed on the next frame whether or not the
// canvas draws. The low-power pace runs every second display frame and stops the loop
// while the window cannot be seen, drawing again on the first frame after.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import {
  AnimationClip, AnimationMixer, Bone, BufferGeometry, Group, Mesh, MeshBasicMaterial, Quaternion,
  QuaternionKeyframeTrack, Vector3,
} from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BehaviourController } from '../behaviour/behaviour.js';
import { ClickReaction } from '../behaviour/click_reaction.js';
import { SessionView } from '../companion/session_view.js';
import { showToast, Toast } from '../menus/toast.js';
import { Reminders } from '../reminders/reminders.js';
import { REMINDERS_KEY } from '../reminders/reminder_store.js';
import { FRAME, Stage } from './stage.js';

const page = readFileSync(fileURLToPath(import.meta.url).replace(/stage\/[^/]+$/, 'index.html'), 'utf8');
const body = page.slice(page.indexOf('>', page.indexOf('<body')) + 1, page.lastIndexOf('</body>'));

/** A renderer that counts draws and hands its animation loop to the test. */
class CountingRenderer {
  constructor() {
    this.domElement = document.createElement('canvas');
    this.draws = 0;
    this.loop = null;
  }

  setPixelRatio() {}
  setSize(w, h) { this.domElement.width = w; this.domElement.height = h; }
  setClearColor() {}
  render() { this.draws += 1; }
  setAnimationLoop(fn) { this.loop = fn; }
  dispose() {}
}

const turn = (y) => new Quaternion().setFromAxisAngle(new Vector3(0, 1, 0), y).toArray();
const held = (name, y) => new AnimationClip(name, 1, [
  new QuaternionKeyframeTrack('spine.quaternion', [0, 1], [...turn(y), ...turn(y)]),
]);
const jump = () => new AnimationClip('click', 0.5, [
  new QuaternionKeyframeTrack('spine.quaternion', [0, 0.25, 0.5], [...turn(0), ...turn(0.6), ...turn(0)]),
]);

/** A one-bone character with the page's behaviour controller on a real mixer. */
function character() {
  const root = new Group();
  const spine = new Bone();
  spine.name = 'spine';
  root.add(spine);
  spine.add(new Mesh(new BufferGeometry(), new MeshBasicMaterial()));
  const mixer = new AnimationMixer(root);
  const clips = { idle: held('idle', 0), click: jump(), work: held('work', 0.8), companion: held('c', 0.4), sleep: held('s', 0.2) };
  const actions = Object.fromEntries(Object.entries(clips).map(([role, clip]) => [role, mixer.clipAction(clip)]));
  const behaviour = new BehaviourController({
    mixer, actions, expressions: { clips: {} }, applyExpressions: () => {}, preparePose: () => {},
  });
  return {
    profile: { id: 'lumo01' },
    root,
    behaviour,
    update: (dt) => behaviour.update(dt),
    syncCompanion: (view) => behaviour.syncCompanion(view),
    requestClick: () => behaviour.requestClick(),
    setViewport() {},
    screenRect: () => ({ left: 250, right: 350, top: 300, bottom: 420, centreX: 300, centreY: 360 }),
  };
}

describe('stage frame loop', () => {
  let stage;
  let renderer;
  let runtime;
  let session;
  let clickReaction;
  let toast;
  let now;

  /** One display frame 1/60 s after the last; returns how many draws it made. */
  const frame = () => {
    now += 1000 / 60;
    vi.advanceTimersByTime(1000 / 60);
    const before = renderer.draws;
    renderer.loop?.(now);
    return renderer.draws - before;
  };
  const frames = (n) => { let drawn = 0; for (let i = 0; i < n; i += 1) drawn += frame(); return drawn; };

  beforeEach(() => {
    vi.useFakeTimers({ now: new Date(2026, 5, 17, 14, 0, 0) });
    document.body.innerHTML = body;
    localStorage.clear();
    now = 1000;
    renderer = new CountingRenderer();
    session = new SessionView();
    stage = new Stage({ session: () => session.current, renderer });
    runtime = character();
    stage.show(runtime);
    clickReaction = new ClickReaction({ characters: { running: runtime }, session });
    session.onChange((view) => runtime.syncCompanion(view));
    toast = new Toast();
    stage.addFrameStep(FRAME.view, () => stage.followCharacter());
    stage.addFrameStep(FRAME.character, (dt) => runtime.update(dt));
    stage.addFrameStep(FRAME.render, () => stage.render());
    stage.addFrameStep(FRAME.overlays, () => toast.place(stage.screenRect()));
    stage.start();
  });

  afterEach(() => {
    toast.dispose();
    stage.dispose();
    vi.useRealTimers();
  });

  it('draws the first frame, then nothing while the idle pose is held', () => {
    expect(frame()).toBe(1);
    expect(frames(120)).toBe(0);
    expect(stage.frames).toBe(121);
  });

  it.each([
    ['a click on the pet', () => expect(clickReaction.run()).toBe(true)],
    ['a session start', () => session.set({ id: 's1', activityId: 'work', paused: false })],
    ['a resize of the window', () => stage.onResize()],
  ])('after a held stretch, %s draws on the next frame', (_, act) => {
    frames(60);
    expect(frames(30)).toBe(0);
    act();
    expect(frame()).toBe(1);
  });

  it('a jump draws every frame until the pet holds its idle pose again', () => {
    frames(60);
    clickReaction.run();
    const during = frames(20); // the half-second jump
    expect(during).toBeGreaterThanOrEqual(18);
    frames(20);
    expect(frames(30)).toBe(0);
  });

  it('a reminder firing makes the pet jump on the next frame', () => {
    localStorage.setItem(REMINDERS_KEY, JSON.stringify([
      { id: 'r1', text: '喝水', at: Date.now() + 1500, status: 'pending' },
    ]));
    const reminders = new Reminders({ lock: { set() {}, hold: () => () => {} }, clickReaction });
    try {
      frames(60); // the reminder falls due in this second; the tick after fires it
      let drawnAtFire = null;
      for (let i = 0; i < 120 && drawnAtFire === null; i += 1) {
        const before = clickReaction.jumps;
        const drawn = frame();
        if (clickReaction.jumps > before) drawnAtFire = drawn + frame();
      }
      expect(clickReaction.jumps).toBe(1);
      expect(drawnAtFire).toBeGreaterThanOrEqual(1);
    } finally {
      reminders.dispose();
    }
  });

  it('a toast shown during a held stretch is placed under the pet on the next frame', () => {
    frames(60);
    showToast('测试提示');
    const el = document.getElementById('toast');
    expect(frame()).toBe(0);
    expect(el.hidden).toBe(false);
    expect([el.style.left, el.style.top]).toEqual(['300px', '432px']);
  });

  it('the low-power pace runs every second display frame and keeps animation time real', () => {
    stage.setLowPower(true);
    frames(2);
    const start = stage.frames;
    clickReaction.run();
    frames(60);
    expect(stage.frames - start).toBe(30);
    // After 1 s of a 0.5 s jump the pet is back in its idle loop.
    expect(runtime.behaviour.state).toBe('idle');
  });

  it('the low-power pace stops the loop while unseen, keeps the countdown, and draws on the first frame back', () => {
    const ticks = [];
    stage.addFrameStep(FRAME.sessionTimer, () => ticks.push(now));
    stage.setLowPower(true);
    frames(10);
    stage.setUnseen(true);
    expect(renderer.loop).toBe(null);
    const framesBefore = stage.frames;
    ticks.length = 0;
    vi.advanceTimersByTime(5000);
    expect(ticks.length).toBe(5); // the countdown still completes on time
    expect(stage.frames).toBe(framesBefore);
    stage.setUnseen(false);
    expect(frame()).toBe(1);
  });

  it('an unseen window keeps drawing at the full pace while the low-power pace is off', () => {
    stage.setUnseen(true);
    frames(5);
    clickReaction.run();
    expect(frames(10)).toBe(10);
  });
});
