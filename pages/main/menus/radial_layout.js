// Where the radial menu's buttons sit: an arc above the pet, from 148° to 32°.

export const FIRST_ANGLE = 148;
export const SWEEP = -116;
export const RADIUS_SHARE = 0.21;
export const COLLAPSED_SHARE = 0.55;
export const COLLAPSED_SCALE = 0.55;

/** The menus' centre: below the middle of the pet's rectangle, or a fixed window point. */
export function menuCentre(rect, width, height) {
  if (!rect) return { x: 0.5 * width, y: 0.648 * height };
  const h = rect.bottom - rect.top;
  return { x: rect.centreX, y: rect.centreY + 0.16 * h };
}

/** The open positions (button centres) of `count` buttons around `centre`. */
export function radialPositions(count, centre, height) {
  const r = RADIUS_SHARE * height;
  const out = [];
  for (let i = 0; i < count; i += 1) {
    const deg = count === 1 ? 90 : FIRST_ANGLE + (SWEEP * i) / (count - 1);
    const a = (deg * Math.PI) / 180;
    out.push({ x: centre.x + r * Math.cos(a), y: centre.y - r * Math.sin(a), angle: deg });
  }
  return out;
}

/** The pose a button rests in while the menu is closed: 55 % of the way out, smaller. */
export function collapsedPosition(centre, open) {
  return {
    x: centre.x + COLLAPSED_SHARE * (open.x - centre.x),
    y: centre.y + COLLAPSED_SHARE * (open.y - centre.y),
  };
}

/** The companion menu's button offsets from the centre, in markup order. */
export const COMPANION_OFFSETS = Object.freeze({
  movie: { x: -74, y: -72 },
  work: { x: -25, y: -120 },
  game: { x: 35, y: -120 },
  sleep: { x: 84, y: -72 },
});
