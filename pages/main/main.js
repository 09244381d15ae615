import './main.css';
import { emit, host, isHost } from '../shared/glue.js';
import { FALLBACK_CHARACTER_ID, getProfile } from '../shared/characters.js';
import { openCharacterChannel } from '../shared/character_channel.js';
import '../shared/editing_flag.js';
import { loadCharacterAssets } from './asset_loader.js';
import { CharacterRuntime } from './character_runtime.js';
import { CharacterSwitcher } from './character_switcher.js';
import { installClickPick } from './click_pick.js';
import { showLoadFailure } from './error_overlay.js';
import { readSelection } from './selection.js';
import { SelectionAuthority } from './selection_authority.js';
import { createStage } from './stage.js';
import { showToast, toasts } from './toast.js';

const FALLBACK_TOAST = '上次选择的角色暂时无法加载，已使用默认角色。';
const NOT_READY = '当前角色尚未就绪';
const automation = Boolean(host?.automation);

const page = {
  stage: null,
  running: null,
  session: null, // the companion session view; filled by the companion client
  switcher: null,
  authority: null,
  channel: null,
  startup: null,
  started: false,
  closing: false,
  jumps: 0,
};

// Under automation a scenario may make a model URL answer with another file, to
// exercise the loader's failure paths in the real app.
function assetFetch() {
  const plain = globalThis.fetch.bind(globalThis);
  if (!automation) return plain;
  let overrides = {};
  try { overrides = JSON.parse(sessionStorage.getItem('lumo.test.assetOverrides') ?? '{}') ?? {}; } catch { overrides = {}; }
  return (url, ...rest) => plain(Object.hasOwn(overrides, url) ? overrides[url] : url, ...rest);
}

function createRuntime(profile) {
  const manualExpressions = new URLSearchParams(location.search).has('expressions');
  const fetchImpl = assetFetch();
  return new CharacterRuntime(profile, { manualExpressions, loadAssets: (p) => loadCharacterAssets(p, { fetchImpl }) });
}

async function loadWithFallback(id) {
  let runtime = createRuntime(getProfile(id));
  try {
    await runtime.initialize();
    return { runtime, fallback: false };
  } catch (error) {
    console.error('[Lumo] 角色加载失败', error);
    if (id === FALLBACK_CHARACTER_ID) throw error;
  }
  runtime = createRuntime(getProfile(FALLBACK_CHARACTER_ID));
  await runtime.initialize();
  return { runtime, fallback: true };
}

function setDataset(key, value) {
  document.documentElement.dataset[key] = value;
}

function notify(state) {
  window.dispatchEvent(new CustomEvent('lumo:character-state', { detail: state }));
  page.channel?.send({ type: 'state', state }).catch((error) => console.warn('[Lumo] 角色状态发送失败', error));
}

/** Replaces the running character; resolves with {status, id}. */
export async function switchCharacterNow(id) {
  getProfile(id);
  await page.startup;
  if (page.closing || !page.started) throw new Error(NOT_READY);
  if (!page.switcher) {
    page.switcher = new CharacterSwitcher({
      running: page.running,
      createRuntime,
      activate: (runtime) => runtime.syncCompanion(page.session),
      commit: (next) => {
        page.stage.show(next);
        page.running = next;
        setDataset('character', next.profile.id);
      },
    });
  }
  const result = await page.switcher.switchTo(id);
  if (result.status === 'switched' && isHost()) emit('accessories-request', {}).catch(() => {});
  return result;
}

/** Runs the authority's choose (what the settings page's `select` does). */
export function switchCharacter(id) {
  return page.authority.choose(id);
}

/** The click reaction: follow the session first, then ask for the jump. */
export function clickReaction() {
  const runtime = page.running;
  if (!runtime) return false;
  runtime.syncCompanion(page.session);
  const accepted = runtime.requestClick();
  if (accepted) page.jumps += 1;
  return accepted;
}

function onChannelMessage(message) {
  switch (message.type) {
    case 'query': notify(page.authority.snapshot()); break;
    case 'select':
      if (typeof message.id !== 'string') return;
      page.authority.choose(message.id).catch((error) => console.error('[Lumo] 角色选择失败', error));
      break;
    case 'save': page.authority.retrySave(); break;
    case 'retry': if (page.authority.mayRetry()) location.reload(); break;
    default: break;
  }
}

function onPageHide() {
  if (page.closing) return;
  page.closing = true;
  page.channel?.dispose();
  if (page.switcher) page.switcher.close();
  else page.running?.dispose();
  page.stage?.dispose();
}

function exposeForAutomation() {
  if (!automation) return;
  const errors = [];
  const consoleError = console.error.bind(console);
  console.error = (...args) => { errors.push(args.map(String).join(' ')); consoleError(...args); };
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason)));
  window.__lumoStage = {
    errors,
    toasts,
    state: () => page.authority?.snapshot() ?? null,
    /** The stage and running character, for diagnostics. */
    internals: () => ({ stage: page.stage, runtime: page.running }),
    /** Hands the page a companion session view, as the companion client will. */
    setSessionView(session) {
      page.session = session ?? null;
      page.running?.syncCompanion(page.session);
    },
    /** Hides or shows the model; the frame loop keeps clearing and drawing the empty stage. */
    setModelVisible(visible) {
      page.stage.group.visible = Boolean(visible);
    },
    info() {
      const r = page.running;
      const rect = page.stage?.screenRect();
      return {
        character: r?.profile.id ?? null,
        state: r?.behaviour?.state ?? null,
        role: r?.behaviour?.role ?? null,
        clip: r?.behaviour?.active?.getClip().name ?? null,
        cells: r?.expressions.shownCells() ?? null,
        gaze: r?.expressions.state ? r.expressions.state.gaze.map((g) => [...g]) : null,
        headYaw: r?.headLook.yaw ?? null,
        headWeight: r?.headLook.weight ?? null,
        view: page.stage?.view ?? null,
        viewPair: page.stage?.viewPair ?? null,
        frames: page.stage?.frames ?? 0,
        jumps: page.jumps,
        rect,
        // Cache keys of the compiled shader programs: shows which patched shaders really built.
        programs: page.stage ? page.stage.renderer.info.programs.map((p) => p.cacheKey.split(',').filter((k) => k.startsWith('lumo') || k.includes('-v2'))).flat() : [],
      };
    },
  };
}

async function startUp(selection) {
  try {
    const { runtime, fallback } = await loadWithFallback(selection.id);
    if (page.closing) { runtime.dispose(); return; }
    const message = fallback ? FALLBACK_TOAST : selection.warning;
    if (message) showToast(message, 7000);
    page.running = runtime;
    page.stage.show(runtime);
    page.started = true;
    // When the model became ready (wall clock): the start-up benchmark reads it.
    globalThis.__lumoModelLoadedAt ??= performance.timeOrigin + performance.now();
    setDataset('modelStatus', 'loaded');
    setDataset('character', runtime.profile.id);
    page.authority.ready(message);
  } catch (error) {
    console.error('[Lumo] 角色无法加载', error);
    setDataset('modelStatus', 'error');
    showLoadFailure(document.getElementById('stage') ?? document.body);
    page.authority.unavailable();
  }
}

/** Starts the pet stage page. */
export async function startMainPage() {
  document.body.dataset.lumoStarted = 'main';
  exposeForAutomation();
  setDataset('modelStatus', 'loading');
  const selection = readSelection(localStorage);
  page.stage = createStage({ session: () => page.session });
  page.authority = new SelectionAuthority({
    pendingId: selection.id,
    storage: localStorage,
    notify,
    switchCharacter: switchCharacterNow,
    runningId: () => page.running?.profile.id ?? null,
  });
  page.channel = openCharacterChannel();
  page.channel.on((message) => {
    if (message.type !== 'state') onChannelMessage(message);
  });
  window.addEventListener('pagehide', onPageHide, { once: true });
  const canvas = page.stage.renderer.domElement;
  window.addEventListener('pointermove', (e) => page.running?.setCursor(e.clientX, e.clientY));
  installClickPick({ element: canvas, stage: page.stage, onPetClick: clickReaction });
  page.stage.start();
  page.startup = startUp(selection);
  console.info('[Lumo] main page started');
}
