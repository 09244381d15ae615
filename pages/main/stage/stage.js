// The stage: renderer, camera, lights and the group the running character stands in,
// the per-character/per-activity camera view, and the frame loop that runs the
// features' steps in their order.
import {
  Color, DirectionalLight, Group, HemisphereLight, NeutralToneMapping, PerspectiveCamera,
  Scene, Timer, Vector3, WebGLRenderer,
} from 'three';
import { cameraLayout, viewActivity, FOV_DEGREES } from './camera_view.js';
import { createCameraViewPanel } from './camera_view_panel.js';
import { FRAME, FrameSteps } from './frame_steps.js';
import { FramePace } from './frame_pace.js';
import { RenderGate } from './render_gate.js';

export { FRAME } from './frame_steps.js';

export const STAGE_SCALE = 0.5;
const MAX_DT = 0.05;
// While the loop is paused, the steps before the view (the session countdown with its
// completion) keep running at this interval.
const PAUSED_TICK_MS = 1000;
const DEFAULT_LIGHTING = { sky: 0xffffff, ground: 0xc3cddd, key: 0xffffff, fill: 0xffffff, intensityScale: 1 };

/** The stage spin (radians) asked for by the `view` query parameter. */
export function spinFromQuery(search) {
  const view = new URLSearchParams(search).get('view');
  if (view === 'side') return Math.PI / 2;
  if (view === 'back') return Math.PI;
  return 0;
}

const _target = new Vector3();

export class Stage {
  /**
   * Creates the stage inside `#stage` (or the body). `session()` gives the companion
   * session view the camera view follows.
   */
  constructor({
    win = window, doc = document, storage = win.localStorage, session = () => null,
    renderer = new WebGLRenderer({ antialias: true, alpha: true }),
  } = {}) {
    this.win = win;
    this.session = session;
    renderer.setPixelRatio(Math.min(win.devicePixelRatio || 1, 2));
    renderer.setSize(win.innerWidth, win.innerHeight);
    renderer.setClearColor(0x000000, 0);
    renderer.toneMapping = NeutralToneMapping;
    renderer.toneMappingExposure = 1.05;
    (doc.getElementById('stage') ?? doc.body).appendChild(renderer.domElement);
    this.renderer = renderer;

    this.scene = new Scene();
    this.camera = new PerspectiveCamera(FOV_DEGREES, win.innerWidth / win.innerHeight, 0.1, 100);
    this.hemisphere = new HemisphereLight(0xffffff, 0xc3cddd, 2.2);
    this.key = new DirectionalLight(0xffffff, 2.8);
    this.key.position.set(3, 4, 5);
    this.fill = new DirectionalLight(0xffffff, 1.5);
    this.fill.position.set(-3, 1, 5);
    this.scene.add(this.hemisphere, this.key, this.key.target, this.fill, this.fill.target);
    this.group = new Group();
    this.scene.add(this.group);

    this.spin = spinFromQuery(win.location.search);
    this.runtime = null;
    this.drewModel = false;
    this.view = null;
    this.viewPair = null;
    this.viewError = null;
    this.litId = null;
    this.frames = 0;
    this.steps = new FrameSteps();
    this.timer = new Timer();
    this.pace = new FramePace();
    this.gate = new RenderGate();
    this.looping = false;
    // Benchmarks only: draw every frame as a stage without the skipping would.
    this.drawEveryFrame = false;
    this.pausedTick = null;
    this.rectOfFrame = {};
    this.panel = createCameraViewPanel({ doc, storage, apply: (view) => { this.view = view; this.layoutCamera(); } });

    this.frame = this.frame.bind(this);
    this.onResize = this.onResize.bind(this);
    win.addEventListener('resize', this.onResize);
  }

  /** The canvas the stage draws on. */
  get canvas() {
    return this.renderer.domElement;
  }

  /** Adds `fn(dt)` to every frame at place `order` (see FRAME); returns its remover. */
  addFrameStep(order, fn) {
    return this.steps.add(order, fn);
  }

  layoutCamera() {
    const width = this.win.innerWidth;
    const height = this.win.innerHeight;
    if (!this.view || !(width > 0) || !(height > 0)) return;
    const { target, position, aspect } = cameraLayout(width, height, this.view);
    this.camera.position.set(position.x, position.y, position.z);
    this.camera.lookAt(_target.set(target.x, target.y, target.z));
    this.camera.aspect = aspect;
    this.camera.updateProjectionMatrix();
  }

  /** Frame step: the camera view and lighting of the running character and session. */
  followCharacter() {
    this.selectView();
    this.applyLighting();
  }

  selectView() {
    const id = this.runtime?.profile.id ?? null;
    if (!id) return;
    const activity = viewActivity(this.session());
    if (this.viewPair && this.viewPair.id === id && this.viewPair.activity === activity) return;
    this.viewPair = { id, activity };
    const loaded = this.panel.load(id, activity);
    this.viewError = loaded.error;
    if (loaded.error) console.warn(`[Lumo] ${loaded.error}`);
    this.view = loaded.view;
    this.layoutCamera();
  }

  applyLighting() {
    const profile = this.runtime?.profile;
    if (!profile || profile.id === this.litId) return;
    this.litId = profile.id;
    const l = profile.lighting ?? DEFAULT_LIGHTING;
    const k = profile.lighting ? l.intensityScale : 1;
    this.hemisphere.color = new Color(l.sky);
    this.hemisphere.groundColor = new Color(l.ground);
    this.key.color = new Color(l.key);
    this.fill.color = new Color(l.fill);
    this.hemisphere.intensity = 2.2 * k;
    this.key.intensity = 2.8 * k;
    this.fill.intensity = 1.5 * k;
  }

  /** Frame step: draws the stage group, spun and scaled, when the picture changed. */
  render() {
    this.group.rotation.set(0, this.spin, 0);
    this.group.scale.setScalar(STAGE_SCALE);
    const size = this.renderer.domElement;
    if (this.drawEveryFrame) this.gate.invalidate();
    if (!this.gate.needsDraw(this.scene, this.camera, size.width, size.height)) return;
    // The start-up timeline: the first frame with a model compiles its shaders.
    const first = Boolean(this.runtime) && !this.drewModel;
    if (first) performance.mark('lumo:first-draw');
    this.renderer.render(this.scene, this.camera);
    if (first) { this.drewModel = true; performance.mark('lumo:first-model-frame'); }
  }

  /** Frames drawn and frames whose drawing was skipped as showing nothing new. */
  get drawCounts() {
    return { drawn: this.gate.draws, skipped: this.gate.skips };
  }

  /** The low-power pace (30 fps, paused while unseen) on or off. */
  setLowPower(on) {
    this.pace.lowPower = Boolean(on);
    this.pace.restart();
    this.updateLoop();
  }

  /** Whether the window cannot be seen now (covered, minimised, hidden, screen locked). */
  setUnseen(unseen) {
    this.pace.unseen = Boolean(unseen);
    this.updateLoop();
  }

  /** Puts a runtime's model on stage as the group's only child (null clears it). */
  show(runtime) {
    const { group } = this;
    for (const child of [...group.children]) group.remove(child);
    this.runtime = runtime;
    if (runtime) {
      group.add(runtime.root);
      runtime.setViewport(this.win.innerWidth, this.win.innerHeight);
    }
  }

  /** One display frame at `now` (ms); the pace decides whether its steps run. */
  frame(now = this.win.performance.now()) {
    if (!this.pace.due(now)) return;
    this.timer.update(now);
    const dt = Math.min(MAX_DT, this.timer.getDelta());
    this.steps.run(dt);
    this.frames += 1;
  }

  onResize() {
    const { win } = this;
    this.layoutCamera();
    this.renderer.setSize(win.innerWidth, win.innerHeight);
    this.runtime?.setViewport(win.innerWidth, win.innerHeight);
    this.gate.invalidate();
  }

  start() {
    this.started = true;
    this.updateLoop();
  }

  /** Runs the display-frame loop, or, while the pace pauses it, only the countdown. */
  updateLoop() {
    if (!this.started) return;
    const run = !this.pace.paused;
    if (run === this.looping) return;
    this.looping = run;
    if (run) {
      this.win.clearInterval(this.pausedTick);
      this.pausedTick = null;
      // Resumed: the first frame draws, and its time step starts now.
      this.timer.update(this.win.performance.now());
      this.pace.restart();
      this.gate.invalidate();
      this.renderer.setAnimationLoop(this.frame);
    } else {
      this.renderer.setAnimationLoop(null);
      this.pausedTick = this.win.setInterval(() => this.steps.runBefore(FRAME.view, 0), PAUSED_TICK_MS);
    }
  }

  /** The running character's on-screen rectangle in CSS pixels, or null. */
  screenRect() {
    return this.runtime?.screenRect(this.camera, this.win.innerWidth, this.win.innerHeight) ?? null;
  }

  /** The same rectangle for the frame's overlay step: one object, rewritten every frame. */
  frameRect() {
    return this.runtime?.screenRect(this.camera, this.win.innerWidth, this.win.innerHeight, this.rectOfFrame) ?? null;
  }

  dispose() {
    this.started = false;
    this.renderer.setAnimationLoop(null);
    this.win.clearInterval(this.pausedTick);
    this.timer.dispose();
    this.steps.clear();
    this.win.removeEventListener('resize', this.onResize);
    this.panel.dispose();
    this.renderer.dispose();
  }
}
