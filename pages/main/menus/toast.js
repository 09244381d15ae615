// The one-line notice. Until the menus draw it, the text is logged, and every notice
// is kept for diagnostics.
export const toasts = [];

export function showToast(text, ms = 7000) {
  toasts.push({ text, ms });
  console.info(`[Lumo] ${text}`);
}
