// The reminder list in local storage (`lumo.reminders.v1`): the JSON text of an array
// of items {id, text, at, status}, in the order they were added. Both pages read and
// write the same key; this page keeps its in-memory list authoritative.

export const REMINDERS_KEY = 'lumo.reminders.v1';
export const STATUSES = Object.freeze(['pending', 'done', 'missed']);
/** The most characters a reminder's text may have (the input's limit). */
export const TEXT_MAX = 40;

export const LOG_UNREADABLE = '[Lumo] 提醒清单读不出来，按空的处理';
export const LOG_WRITE_FAILED = '[Lumo] 提醒清单存不进去';

/** Cuts text to at most TEXT_MAX characters (code points, so no half emoji). */
export function clipText(text) {
  const chars = Array.from(text);
  return chars.length > TEXT_MAX ? chars.slice(0, TEXT_MAX).join('') : text;
}

/**
 * Keeps the elements that are reminder items: objects with a text `id`, a non-blank
 * text `text`, a finite number `at` and a status (`statuses` limits which). The first
 * item of an id wins; text over the limit is cut to it. Elements are copied.
 * @param {unknown[]} elements
 * @param {readonly string[] | null} statuses null accepts any text status
 */
export function keepItems(elements, statuses = STATUSES) {
  const seen = new Set();
  const out = [];
  for (const e of elements) {
    if (e === null || typeof e !== 'object' || Array.isArray(e)) continue;
    const { id, text, at, status } = e;
    if (typeof id !== 'string' || typeof text !== 'string' || typeof status !== 'string') continue;
    if (typeof at !== 'number' || !Number.isFinite(at)) continue;
    if (statuses && !statuses.includes(status)) continue;
    if (text.trim() === '' || seen.has(id)) continue;
    seen.add(id);
    out.push({ id, text: clipText(text), at, status });
  }
  return out;
}

/**
 * Reads the stored list. A missing key gives an empty list; text that is not a JSON
 * array gives an empty list and is logged (the stored text stays until the next write).
 * @param {Storage} storage
 * @param {(msg: string) => void} log
 */
export function readReminders(storage, log = console.warn) {
  let raw;
  try {
    raw = storage.getItem(REMINDERS_KEY);
  } catch {
    log(LOG_UNREADABLE);
    return [];
  }
  if (raw === null || raw === undefined) return [];
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch {
    parsed = null;
  }
  if (!Array.isArray(parsed)) {
    log(LOG_UNREADABLE);
    return [];
  }
  return keepItems(parsed);
}

/**
 * Stores the whole list and reads it back; a failure is only logged. True when stored.
 * @param {Storage} storage
 * @param {object[]} list
 */
export function writeReminders(storage, list, log = console.warn) {
  const text = JSON.stringify(list);
  try {
    storage.setItem(REMINDERS_KEY, text);
    if (storage.getItem(REMINDERS_KEY) === text) return true;
  } catch {
    // reported below
  }
  log(LOG_WRITE_FAILED);
  return false;
}

/** A new item id: "r", the time in base 36, four random base-36 characters. */
export function newReminderId(now, random = Math.random) {
  let tail = '';
  for (let i = 0; i < 4; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `r${Math.floor(now).toString(36)}${tail}`;
}
