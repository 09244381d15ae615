// The one-line notice. The notice itself belongs to the menus; until it exists the
// text is logged, and the last one is kept for diagnostics.
export const toasts = [];

export function showToast(text, ms = 7000) {
  toasts.push({ text, ms });
  console.info(`[Lumo] ${text}`);
}
