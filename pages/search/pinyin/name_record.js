// Name records and the score of a query against them. A record holds the name in
// three forms: as written (NFKC, lower case), its full pinyin, and the initials of
// its words and syllables.
import { hanToSyllables } from './converter.js';

const HAN = /\p{Script=Han}/u;
// Han runs, ASCII letter runs and ASCII digit runs; everything else only separates.
const RUNS = /(\p{Script=Han}+)|([A-Za-z]+)|([0-9]+)/gu;

/**
 * @typedef {{name: string, fullPinyin: string, initials: string}} NameRecord
 */

/** The pieces of a name: a syllable per Han character, a lower-cased letter run, a digit run. */
export function namePieces(name) {
  const text = String(name).normalize('NFKC').replace(/([a-z])(?=[A-Z])/g, '$1 ');
  const pieces = [];
  for (const m of text.matchAll(RUNS)) {
    if (m[1]) pieces.push(...hanToSyllables(m[1]));
    else pieces.push((m[2] ?? m[3]).toLowerCase());
  }
  return pieces;
}

/** @returns {NameRecord} */
export function buildNameRecord(name) {
  const normalised = String(name).normalize('NFKC').toLowerCase();
  const pieces = namePieces(name);
  return {
    name: normalised,
    fullPinyin: HAN.test(normalised) ? pieces.join('') : '',
    // First code point, so a rare character outside the BMP stays whole.
    initials: pieces.map((p) => String.fromCodePoint(p.codePointAt(0))).join(''),
  };
}

/** Records cached by name for the life of the page. */
export class NameRecords {
  #cache = new Map();

  /** @returns {NameRecord} */
  get(name) {
    let record = this.#cache.get(name);
    if (!record) {
      record = buildNameRecord(name);
      this.#cache.set(name, record);
    }
    return record;
  }

  get size() {
    return this.#cache.size;
  }
}

/** The query as scoring reads it: NFKC, trimmed, lower case. */
export function normaliseQuery(query) {
  return String(query).normalize('NFKC').trim().toLowerCase();
}

const INITIALS_QUERY = /^[a-z]{2,}$/;

/** Whether initials are matched for this normalised query: two or more ASCII letters. */
export function matchesInitials(q) {
  return INITIALS_QUERY.test(q);
}

/**
 * Scores a name record against a query already passed through normaliseQuery.
 * @param {NameRecord} record
 * @param {string} q
 * @param {boolean} [initialsToo] matchesInitials(q), when the caller already knows it
 */
export function scoreNormalised(record, q, initialsToo = matchesInitials(q)) {
  if (!q) return 0;
  const { name, fullPinyin, initials } = record;
  if (name === q) return 1000;
  if (name.startsWith(q)) return 900;
  if (name.includes(q)) return 800;
  if (fullPinyin) {
    if (fullPinyin === q) return 750;
    if (fullPinyin.startsWith(q)) return 700;
    if (fullPinyin.includes(q)) return 650;
  }
  if (initialsToo && initials.includes(q)) return 500;
  return 0;
}

/** Scores a name record against the query as typed. */
export function score(record, query) {
  return scoreNormalised(record, normaliseQuery(query));
}
