// The pet stage page: builds its features in the order of start-up, joins them to the
// frame loop, and disposes them in reverse order when the page goes away.
import './main.css';
import { emit, host, hostOp, invoke, listen } from '../shared/glue.js';
import { accessoryEditingEnabled, accessoryEditingSettled } from '../shared/editing_flag.js';
import { Accessories } from './accessories/accessories.js';
import { BenchRoom } from './accessories/bench/bench_room.js';
import { applyUrlSwitches } from './accessories/bench/url_switches.js';
import { SettingsOverlay } from './accessories/overlay/settings_overlay.js';
import { Thumbnails } from './accessories/overlay/thumbnails.js';
import { ClickReaction } from './behaviour/click_reaction.js';
import { CharacterManager } from './character/character_manager.js';
import { Companion } from './companion/companion.js';
import { SessionView } from './companion/session_view.js';
import { CursorFollow } from './interaction/cursor_follow.js';
import { Interaction } from './interaction/interaction.js';
import { InteractiveLock } from './interaction/interactive_lock.js';
import { petHitTest } from './interaction/pet_hit.js';
import { Menus } from './menus/menus.js';
import { LowPower } from './power/low_power.js';
import { Reminders } from './reminders/reminders.js';
import { FRAME, Stage } from './stage/stage.js';

let page = null;

async function startDiagnostics() {
  const { Diagnostics } = await import('./diagnostics/automation.js');
  return new Diagnostics();
}

/** Runs the authority's choose (what the settings page's `select` does). */
export function switchCharacter(id) {
  return page.characters.choose(id);
}

/** The click reaction: follow the session first, then ask for the jump. */
export function clickReaction() {
  return page?.clickReaction.run() ?? false;
}

/** Starts the pet stage page. */
export async function startMainPage() {
  document.body.dataset.lumoStarted = 'main';
  const features = [];
  const own = (feature) => { features.push(feature); return feature; };

  // Under automation only: error capture, asset overrides and window.__lumoStage.
  const diagnostics = host?.automation ? own(await startDiagnostics()) : null;
  // Held by every open layer that needs the window to take pointer input.
  const lock = own(new InteractiveLock());
  const session = own(new SessionView());
  const stage = own(new Stage({ session: () => session.current }));
  // The low-power pace: 30 fps, and no frames at all while nobody can see the window.
  const lowPower = own(new LowPower({ stage, listen, emit, hostOp }));
  const assetFetch = diagnostics ? () => diagnostics.assetFetch() : undefined;
  const characters = own(new CharacterManager({ stage, session, assetFetch }));
  const accessories = own(new Accessories({ running: () => characters.running, session }));
  characters.useAccessories(accessories);
  // The alignment bench, behind the accessory-editing flag.
  const bench = own(new BenchRoom({ stage, characters, accessories, lock, session }));
  const clickReaction = own(new ClickReaction({ characters, session }));
  session.onChange((view) => { characters.running?.syncCompanion(view); accessories.applyVisibility(); });
  const hitPet = petHitTest({ stage, characters });
  const petRect = () => stage.screenRect();
  const companion = own(new Companion({ lock, session, invoke, listen, stage }));
  const menus = own(new Menus({ lock, invoke, petRect, hitPet, companion, onRemind: () => reminders.open() }));
  own(new CursorFollow({ characters }));
  // Click-through except on the pet, the cursor probe, press and drag, window preferences.
  const interaction = own(new Interaction({
    stage, characters, lock, sessionTimer: companion,
    onPetClick: () => { clickReaction.run(); menus.closeForPetClick(); },
  }));
  // The in-window settings panel, for accessory editing; only the `accOverlay` page switch opens it.
  const overlay = own(new SettingsOverlay({
    accessories, running: () => characters.running, lock, editing: accessoryEditingEnabled,
    thumbnails: own(new Thumbnails()), invoke, interaction,
  }));
  accessories.onBeforeBench = () => overlay.close();
  const reminders = own(new Reminders({
    lock, clickReaction, applyClickThrough: () => interaction.prefs.applyClickThrough(),
  }));

  stage.addFrameStep(FRAME.sessionTimer, () => companion.tick());

  stage.addFrameStep(FRAME.view, () => stage.followCharacter());
  stage.addFrameStep(FRAME.character, (dt) => characters.update(dt));
  stage.addFrameStep(FRAME.accessories, () => accessories.applyVisibility());
  stage.addFrameStep(FRAME.render, () => stage.render());
  stage.addFrameStep(FRAME.overlays, () => { const rect = stage.frameRect(); menus.place(rect); companion.place(rect); });
  stage.addFrameStep(FRAME.bench, () => bench.update());
  stage.addFrameStep(FRAME.drag, interaction.dragStep);
  stage.addFrameStep(FRAME.cursorProbe, interaction.probeStep);

  page = { stage, characters, accessories, bench, overlay, session, clickReaction, lock, companion, menus, interaction, reminders, lowPower, hitPet };
  diagnostics?.expose(page);
  window.addEventListener('pagehide', () => {
    for (const feature of features.reverse()) feature.dispose();
  }, { once: true });
  stage.start();
  companion.restore();
  const startup = characters.start();
  startup.then(() => applyUrlSwitches({
    search: location.search, runtime: characters.running, accessories, reminders, editingSettled: accessoryEditingSettled, emit,
  }));
  Promise.all([startup, accessoryEditingSettled]).then(([, on]) => overlay.openFromSwitch(location.search, on));
  interaction.start().catch((error) => console.error('[Lumo] 窗口交互启动失败：', error));
  if (host) lowPower.start();
  console.info('[Lumo] main page started');
}
