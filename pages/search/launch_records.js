// The page's own record of launches: the recent paths and how often each was launched.
import { StoredValue } from './stored_value.js';

export const RECENT_KEY = 'lumo.search.recent.v1';
export const USE_COUNTS_KEY = 'lumo.search.use-counts.v1';
export const MAX_RECENT = 12;

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export class LaunchRecords {
  /** @param {Storage} storage */
  constructor(storage) {
    this.recentStore = new StoredValue(storage, RECENT_KEY,
      (v) => (Array.isArray(v) ? v.filter((p) => typeof p === 'string').slice(0, MAX_RECENT) : undefined), () => []);
    this.countStore = new StoredValue(storage, USE_COUNTS_KEY, (v) => (isPlainObject(v) ? v : undefined), () => ({}));
    this.recent = this.recentStore.load();
    this.useCounts = this.countStore.load();
  }

  /** Moves the path to the front of the recent list and counts one more use. */
  record(path) {
    this.recent = [path, ...this.recent.filter((p) => p !== path)].slice(0, MAX_RECENT);
    const n = Object.hasOwn(this.useCounts, path) && Number.isFinite(this.useCounts[path]) ? this.useCounts[path] : 0;
    this.useCounts = { ...this.useCounts, [path]: n + 1 };
    for (const [store, value] of [[this.recentStore, this.recent], [this.countStore, this.useCounts]]) {
      try {
        store.save(value);
      } catch (error) {
        console.warn('[search] saving launch records failed', error);
      }
    }
  }
}
