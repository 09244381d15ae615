import { afterEach, describe, expect, it, vi } from 'vitest';
import { assetUrl, getProfile } from '../../shared/characters.js';
import { dropEarlyReads, readStoredCharacterEarly, withEarlyReads } from './early_read.js';
import { SELECTION_KEY } from './selection.js';

const stored = (id) => ({ getItem: (k) => (k === SELECTION_KEY ? JSON.stringify({ schemaVersion: 1, selectedCharacterId: id }) : null) });
const lumo01 = getProfile('lumo01');
const MODEL = assetUrl(lumo01.modelUrl);
const EXPRESSIONS = assetUrl(lumo01.expressionsUrl);

afterEach(() => dropEarlyReads());

describe('early reads of the stored character', () => {
  it('asks for the stored character\'s files, and hands each read over once', async () => {
    const early = vi.fn((url) => Promise.resolve(`early ${url}`));
    readStoredCharacterEarly({ storage: stored('lumo01'), fetchImpl: early });
    expect(early.mock.calls.map(([url]) => url)).toEqual([EXPRESSIONS, MODEL]);

    const later = vi.fn((url) => Promise.resolve(`later ${url}`));
    const fetchImpl = withEarlyReads(later);
    expect(await fetchImpl(MODEL)).toBe(`early ${MODEL}`);
    expect(await fetchImpl(MODEL)).toBe(`later ${MODEL}`);
    // A request with options, or for another file, is not the early read.
    expect(await fetchImpl(EXPRESSIONS, { cache: 'no-store' })).toBe(`later ${EXPRESSIONS}`);
    expect(await fetchImpl('/other.json')).toBe('later /other.json');
    expect(await fetchImpl(EXPRESSIONS)).toBe(`early ${EXPRESSIONS}`);
  });

  it('lets go of the reads nobody took when start-up is over', async () => {
    readStoredCharacterEarly({ storage: stored('lumo01'), fetchImpl: () => Promise.resolve('early') });
    dropEarlyReads();
    expect(await withEarlyReads(() => Promise.resolve('later'))(MODEL)).toBe('later');
  });

  it('a failed read reaches the one who takes it, and nobody else', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      readStoredCharacterEarly({ storage: stored('lumo01'), fetchImpl: () => Promise.reject(new Error('offline')) });
      await expect(withEarlyReads(vi.fn())(MODEL)).rejects.toThrow('offline');
      dropEarlyReads(); // the expression file's read is never taken
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });

  it('storage that cannot be read asks for nothing and throws nothing', () => {
    const fetchImpl = vi.fn();
    readStoredCharacterEarly({ storage: { getItem: () => { throw new Error('denied'); } }, fetchImpl });
    expect(fetchImpl).not.toHaveBeenCalled();
  });
});
