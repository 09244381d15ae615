// The favourites the user pinned: {name, path} in the order added, kept in page storage.
import { StoredValue } from './stored_value.js';

export const FAVORITES_KEY = 'lumo.search.favorites.v1';

export class Favourites {
  /** @param {Storage} storage */
  constructor(storage) {
    this.store = new StoredValue(storage, FAVORITES_KEY, (v) => (Array.isArray(v)
      ? v.filter((f) => f && typeof f.name === 'string' && typeof f.path === 'string')
        .map(({ name, path }) => ({ name, path }))
      : undefined), () => []);
    /** @type {{name: string, path: string}[]} */
    this.list = this.store.load();
  }

  /** Reads the stored list again (it may have been cleared or restored meanwhile). */
  reload() {
    this.list = this.store.load();
  }

  has(path) {
    return this.list.some((f) => f.path === path);
  }

  /** Adds the entry at the end; throws (keeping the old list) when saving fails. */
  add({ name, path }) {
    if (this.has(path)) return;
    this.#adopt([...this.list, { name, path }]);
  }

  /** Removes the path; throws (keeping the old list) when saving fails. */
  remove(path) {
    this.#adopt(this.list.filter((f) => f.path !== path));
  }

  #adopt(next) {
    try {
      this.store.save(next);
    } catch (error) {
      console.warn('[search] saving favorites failed', error);
      throw error;
    }
    this.list = next;
  }
}
