// Export: the core builds the bundle from the archive and the pages' data; the page
// offers it as a download through the web view.

/** The download's name: lumo-backup-<UTC ISO time with every ":" and "." as "-">.json */
export function backupFileName(date) {
  return `lumo-backup-${date.toISOString().replace(/[:.]/g, '-')}.json`;
}

// The object address is released once the web view has surely taken the download.
export const RELEASE_AFTER_MS = 60_000;

/** Hands `text` to the web view as a JSON file download named `name`. */
export function offerDownload(document, text, name, schedule = setTimeout) {
  const win = document.defaultView;
  const url = win.URL.createObjectURL(new win.Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    schedule(() => win.URL.revokeObjectURL(url), RELEASE_AFTER_MS);
  }
}
