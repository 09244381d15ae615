// The stage: renderer, camera, lights and the stage group the running character
// stands in, the per-character/per-activity camera view, and the frame loop.
import {
  Clock, Color, DirectionalLight, Group, HemisphereLight, NeutralToneMapping, PerspectiveCamera,
  Scene, Vector3, WebGLRenderer,
} from 'three';
import { cameraLayout, viewActivity, FOV_DEGREES } from './camera_view.js';
import { createCameraViewPanel } from './camera_view_panel.js';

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

/**
 * Creates the stage inside `#stage` (or the body). `hooks` holds the frame steps other
 * parts of the page fill in later; each defaults to nothing.
 */
export function createStage({ win = window, doc = document, storage = win.localStorage, session = () => null } = {}) {
  const renderer = new WebGLRenderer({ antialias: true, alpha: true });
  renderer.setPixelRatio(Math.min(win.devicePixelRatio || 1, 2));
  renderer.setSize(win.innerWidth, win.innerHeight);
  renderer.setClearColor(0x000000, 0);
  renderer.toneMapping = NeutralToneMapping;
  renderer.toneMappingExposure = 1.05;
  (doc.getElementById('stage') ?? doc.body).appendChild(renderer.domElement);

  const scene = new Scene();
  const camera = new PerspectiveCamera(FOV_DEGREES, win.innerWidth / win.innerHeight, 0.1, 100);
  const hemisphere = new HemisphereLight(0xffffff, 0xc3cddd, 2.2);
  const key = new DirectionalLight(0xffffff, 2.8);
  key.position.set(3, 4, 5);
  const fill = new DirectionalLight(0xffffff, 1.5);
  fill.position.set(-3, 1, 5);
  scene.add(hemisphere, key, key.target, fill, fill.target);
  const group = new Group();
  scene.add(group);

  const stage = {
    renderer, scene, camera, group,
    spin: spinFromQuery(win.location.search),
    runtime: null,
    view: null,
    viewPair: null,
    viewError: null,
    litId: null,
    hooks: {
      sessionTimer: () => {},
      accessoryVisibility: () => {},
      overlays: () => {},
      alignmentBench: () => {},
      dragStep: () => {},
      cursorProbe: () => {},
      resize: () => {},
    },
    frames: 0,
  };

  const panel = createCameraViewPanel({ doc, storage, apply: (view) => { stage.view = view; layoutCamera(); } });

  function layoutCamera() {
    const width = win.innerWidth;
    const height = win.innerHeight;
    if (!stage.view || !(width > 0) || !(height > 0)) return;
    const { target, position, aspect } = cameraLayout(width, height, stage.view);
    camera.position.set(position.x, position.y, position.z);
    camera.lookAt(_target.set(target.x, target.y, target.z));
    camera.aspect = aspect;
    camera.updateProjectionMatrix();
  }

  function selectView() {
    const id = stage.runtime?.profile.id ?? null;
    if (!id) return;
    const activity = viewActivity(session());
    if (stage.viewPair && stage.viewPair.id === id && stage.viewPair.activity === activity) return;
    stage.viewPair = { id, activity };
    const loaded = panel.load(id, activity);
    stage.viewError = loaded.error;
    if (loaded.error) console.warn(`[Lumo] ${loaded.error}`);
    stage.view = loaded.view;
    layoutCamera();
  }

  function applyLighting() {
    const profile = stage.runtime?.profile;
    if (!profile || profile.id === stage.litId) return;
    stage.litId = profile.id;
    const l = profile.lighting ?? DEFAULT_LIGHTING;
    const k = profile.lighting ? l.intensityScale : 1;
    hemisphere.color = new Color(l.sky);
    hemisphere.groundColor = new Color(l.ground);
    key.color = new Color(l.key);
    fill.color = new Color(l.fill);
    hemisphere.intensity = 2.2 * k;
    key.intensity = 2.8 * k;
    fill.intensity = 1.5 * k;
  }

  /** Puts a runtime's model on stage as the group's only child (null clears it). */
  function show(runtime) {
    for (const child of [...group.children]) group.remove(child);
    stage.runtime = runtime;
    if (runtime) {
      group.add(runtime.root);
      runtime.setViewport(win.innerWidth, win.innerHeight);
    }
  }

  const clock = new Clock();
  function frame() {
    stage.hooks.sessionTimer();
    const dt = Math.min(MAX_DT, clock.getDelta());
    selectView();
    applyLighting();
    stage.runtime?.update(dt, camera);
    stage.hooks.accessoryVisibility();
    group.rotation.set(0, stage.spin, 0);
    group.scale.setScalar(STAGE_SCALE);
    renderer.render(scene, camera);
    stage.hooks.overlays();
    stage.hooks.alignmentBench();
    stage.hooks.dragStep();
    stage.hooks.cursorProbe();
    stage.frames += 1;
  }

  function onResize() {
    layoutCamera();
    renderer.setSize(win.innerWidth, win.innerHeight);
    stage.runtime?.setViewport(win.innerWidth, win.innerHeight);
    stage.hooks.overlays();
    stage.hooks.resize();
  }
  win.addEventListener('resize', onResize);

  Object.assign(stage, {
    layoutCamera,
    applyLighting,
    show,
    start() { clock.getDelta(); renderer.setAnimationLoop(frame); },
    /** The running character's on-screen rectangle in CSS pixels, or null. */
    screenRect() { return stage.runtime?.screenRect(camera, win.innerWidth, win.innerHeight) ?? null; },
    dispose() {
      renderer.setAnimationLoop(null);
      win.removeEventListener('resize', onResize);
      panel.dispose();
      renderer.dispose();
    },
  });
  return stage;
}
