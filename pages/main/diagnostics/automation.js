// Diagnostics for test scenarios and benchmarks. The page loads this module only
// when the automation channel is on: it captures errors, lets a scenario make an
// asset URL answer with another file (to exercise the loader's failure paths in the
// real app), marks when the model became ready, and exposes `window.__lumoStage`.
import { Raycaster, Vector2 } from 'three';
import { toasts } from '../menus/toast.js';

const ASSET_OVERRIDES_KEY = 'lumo.test.assetOverrides';

function readOverrides(storage) {
  try {
    return JSON.parse(storage.getItem(ASSET_OVERRIDES_KEY) ?? '{}') ?? {};
  } catch {
    return {};
  }
}

/** The shader programs' cache keys, showing which patched shaders really built. */
function programKeys(renderer) {
  return renderer.info.programs
    .map((p) => p.cacheKey.split(',').filter((k) => k.startsWith('lumo') || k.includes('-v2')))
    .flat();
}

export class Diagnostics {
  /** Starts capturing errors at once, before the page builds anything. */
  constructor({ win = window } = {}) {
    this.win = win;
    this.errors = [];
    this.consoleError = console.error;
    const original = console.error.bind(console);
    console.error = (...args) => { this.errors.push(args.map(String).join(' ')); original(...args); };
    this.onError = (e) => this.errors.push(String(e.message));
    this.onRejection = (e) => this.errors.push(String(e.reason));
    // When the model became ready (wall clock): the start-up benchmark reads it.
    this.onCharacterState = (e) => {
      if (e.detail?.ready) globalThis.__lumoModelLoadedAt ??= performance.timeOrigin + performance.now();
    };
    win.addEventListener('error', this.onError);
    win.addEventListener('unhandledrejection', this.onRejection);
    win.addEventListener('lumo:character-state', this.onCharacterState);
  }

  /** The fetch a new character runtime loads with: asset overrides as stored now. */
  assetFetch() {
    const plain = globalThis.fetch.bind(globalThis);
    const overrides = readOverrides(this.win.sessionStorage);
    return (url, ...rest) => plain(Object.hasOwn(overrides, url) ? overrides[url] : url, ...rest);
  }

  /** Exposes the page's parts to scenarios as `window.__lumoStage`. */
  expose({ stage, characters, accessories, session, clickReaction, lock, companion, interaction, hitPet }) {
    const { errors } = this;
    this.win.__lumoStage = {
      errors,
      toasts,
      state: () => characters.authority.snapshot(),
      /** The stage, the running character, the character channel and the page's hit test, for diagnostics. */
      internals: () => ({ stage, runtime: characters.running, characterChannel: characters.channel, hitPet }),
      /** What the settings page is told about the running character's accessories. */
      accessoriesState: () => accessories.state(),
      /** The companion client's state and who holds the interactive lock. */
      companion() {
        const { client } = companion;
        return {
          current: session.current,
          busy: client.busy,
          restoring: client.restoring,
          retryAfter: client.retryAfter,
          lock: [...lock.holders],
        };
      },
      /** The window interaction's counters and flags; `probe(false)` stops the cursor probe (benchmarks). */
      interaction: () => ({
        interactive: interaction.probe.interactive,
        probes: interaction.probe.probes,
        switches: interaction.probe.switches,
        lastHitProbe: interaction.probe.lastHitProbe,
        lastSwitchProbe: interaction.probe.lastSwitchProbe,
        interval: interaction.probe.interval,
        pressing: interaction.press.pressing,
        clicks: interaction.press.clicks,
        drags: interaction.press.drags,
        facts: { x: interaction.facts.x, y: interaction.facts.y, scale: interaction.facts.scale },
        prefs: { ...interaction.prefs.prefs },
        autostart: interaction.prefs.autostart,
        rescues: interaction.position.rescues,
        lockHeld: interaction.probe.lock.held,
      }),
      /**
       * Benchmarks: three's own ray cast of the shown meshes at the CSS-pixel point, each
       * skinned mesh's bounds redone in its pose (the cast the hit test replaced). The number of hits.
       */
      threeCast(x, y) {
        const raycaster = new Raycaster();
        raycaster.setFromCamera(new Vector2((x / innerWidth) * 2 - 1, -(y / innerHeight) * 2 + 1), stage.camera);
        const shown = [];
        stage.group.traverseVisible((o) => { if (o.isMesh) shown.push(o); });
        for (const o of shown) if (o.isSkinnedMesh) o.boundingSphere = null;
        return raycaster.intersectObjects(shown, false).length;
      },
      setProbeRunning(on) {
        interaction.probe.setRunning(Boolean(on));
      },
      /** Hides or shows the model; the frame loop keeps clearing and drawing the empty stage. */
      setModelVisible(visible) {
        stage.group.visible = Boolean(visible);
      },
      /** Benchmarks: draw every frame even when it shows nothing new (the floor's cleared canvas). */
      setDrawEveryFrame(on) {
        stage.drawEveryFrame = Boolean(on);
      },
      /** Benchmarks: the low-power pace on or off without going through the settings page. */
      setLowPower(on) {
        stage.setLowPower(Boolean(on));
      },
      info() {
        const r = characters.running;
        return {
          character: r?.profile.id ?? null,
          state: r?.behaviour?.state ?? null,
          role: r?.behaviour?.role ?? null,
          clip: r?.behaviour?.active?.getClip().name ?? null,
          cells: r?.expressions.shownCells() ?? null,
          gaze: r?.expressions.state ? r.expressions.state.gaze.map((g) => [...g]) : null,
          headYaw: r?.headLook.yaw ?? null,
          headWeight: r?.headLook.weight ?? null,
          view: stage.view,
          viewPair: stage.viewPair,
          frames: stage.frames,
          drawn: stage.gate.draws,
          skipped: stage.gate.skips,
          lowPower: stage.pace.lowPower,
          unseen: stage.pace.unseen,
          looping: stage.looping,
          jumps: clickReaction.jumps,
          rect: stage.screenRect(),
          programs: programKeys(stage.renderer),
        };
      },
    };
  }

  dispose() {
    console.error = this.consoleError;
    this.win.removeEventListener('error', this.onError);
    this.win.removeEventListener('unhandledrejection', this.onRejection);
    this.win.removeEventListener('lumo:character-state', this.onCharacterState);
  }
}
