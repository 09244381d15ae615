// The opening and closing of day groups and session details: 180 ms of height,
// opacity and the chevron's half turn; nothing moves when the system asks for less.
const DURATION = 180;

export function reducedMotion(win = globalThis) {
  return !!win.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
}

/**
 * Plays `body` in (opening) or out, turning `chevron` with it. Resolves when done;
 * a closing body keeps its closed look until the caller re-renders.
 */
export async function playFold(body, chevron, opening) {
  if (!body?.animate || reducedMotion(body.ownerDocument?.defaultView)) return;
  const height = `${body.scrollHeight}px`;
  const open = { height, opacity: 1 };
  const shut = { height: '0px', opacity: 0 };
  const options = { duration: DURATION, easing: 'ease-in-out', fill: opening ? 'none' : 'forwards' };
  body.style.overflow = 'hidden';
  const turns = [{ transform: 'rotate(0deg)' }, { transform: 'rotate(180deg)' }];
  const runs = [body.animate(opening ? [shut, open] : [open, shut], options)];
  if (chevron?.animate) runs.push(chevron.animate(opening ? turns : turns.reverse(), options));
  // The timer stands in for a timeline that stalls (the web view may pause painting).
  const win = body.ownerDocument?.defaultView ?? globalThis;
  let timer;
  const late = new Promise((resolve) => { timer = win.setTimeout(resolve, DURATION + 60); });
  await Promise.race([Promise.all(runs.map((a) => a.finished.catch(() => {}))), late]);
  win.clearTimeout(timer);
  if (opening) {
    for (const run of runs) run.cancel();
    body.style.overflow = '';
  }
}
