// Chinese to toneless pinyin, one syllable per Han character, ü written as v, default
// readings chosen with phrase context. The converter's own phrase data is extended
// with our readings once, before the first conversion.
import { customPinyin, pinyin } from 'pinyin-pro';
import { PHRASE_READINGS } from './phrases.js';

const OPTIONS = Object.freeze({
  toneType: 'none',
  type: 'array',
  v: true,
  mode: 'normal',
  surname: 'off',
  toneSandhi: false,
  segmentit: 2, // the most probable covering by phrases
});

let ready = false;

function prepare() {
  if (ready) return;
  customPinyin(PHRASE_READINGS);
  ready = true;
}

/**
 * Converts a run of Han characters to syllables, one per character (code point); a
 * character the dictionary does not know stays as itself.
 * @param {string} run
 * @returns {string[]}
 */
export function hanToSyllables(run) {
  prepare();
  const chars = Array.from(run);
  const out = pinyin(run, OPTIONS);
  // The converter answers one item per character; anything else means it merged or
  // split a character we did not expect, so each character is converted alone.
  if (out.length === chars.length) return out.map((s, i) => (s === '' ? chars[i] : s.toLowerCase()));
  return chars.map((c) => pinyin(c, OPTIONS)[0]?.toLowerCase() || c);
}

/**
 * Builds the converter's lookup tables now rather than at the first keystroke.
 * Called when the page is idle after loading.
 */
export function warmConverter() {
  hanToSyllables('重置银行');
}
