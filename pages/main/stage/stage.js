// The stage: renderer, camera, lights and the group the running character stands in,
// the per-character/per-activity camera view, and the frame loop that runs the
// features' steps in their order.
import {
  Clock, Color, DirectionalLight, Group, HemisphereLight, NeutralToneMapping, PerspectiveCamera,
  Scene, Vector3, WebGLRenderer,
} from 'three';
import { cameraLayout, viewActivity, FOV_DEGREES } from './camera_view.js';
import { createCameraViewPanel } from './camera_view_panel.js';
import { FrameSteps } from './frame_steps.js';

export { FRAME } from './frame_steps.js';

export const STAGE_SCALE = 0.5;
const MAX_DT = 0.05;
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
  constructor({ win = window, doc = document, storage = win.localStorage, session = () => null } = {}) {
    this.win = win;
    this.session = session;
    const renderer = new WebGLRenderer({ antialias: true, alpha: true });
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
    this.view = null;
    this.viewPair = null;
    this.viewError = null;
    this.litId = null;
    this.frames = 0;
    this.steps = new FrameSteps();
    this.clock = new Clock();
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

  /** Frame step: draws the stage group, spun and scaled. */
  render() {
    this.group.rotation.set(0, this.spin, 0);
    this.group.scale.setScalar(STAGE_SCALE);
    this.renderer.render(this.scene, this.camera);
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

  frame() {
    const dt = Math.min(MAX_DT, this.clock.getDelta());
    this.steps.run(dt);
    this.frames += 1;
  }

  onResize() {
    const { win } = this;
    this.layoutCamera();
    this.renderer.setSize(win.innerWidth, win.innerHeight);
    this.runtime?.setViewport(win.innerWidth, win.innerHeight);
  }

  start() {
    this.clock.getDelta();
    this.renderer.setAnimationLoop(this.frame);
  }

  /** The running character's on-screen rectangle in CSS pixels, or null. */
  screenRect() {
    return this.runtime?.screenRect(this.camera, this.win.innerWidth, this.win.innerHeight) ?? null;
  }

  dispose() {
    this.renderer.setAnimationLoop(null);
    this.steps.clear();
    this.win.removeEventListener('resize', this.onResize);
    this.panel.dispose();
    this.renderer.dispose();
  }
}
