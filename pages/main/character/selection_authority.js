// The selection authority: the main page's published character state, the choose
// and retry-save requests, and the request numbers that keep late answers quiet.
import { saveSelection } from './selection.js';

export const MSG_LOADING = '正在加载角色…';
export const MSG_SWITCHING = '正在切换角色…';
export const MSG_UNAVAILABLE = '角色暂时无法加载，请重试。';
export const MSG_NOT_READY = '角色尚未就绪，请稍后重试';
export const MSG_UNSAVED = '已切换，但未保存。请重试保存；重启可能恢复上次的角色。';
export const MSG_SWITCH_FAILED = '切换失败，当前角色仍可使用。请重试。';
export const MSG_SAVED = '角色选择已保存。';
export const MSG_SAVE_FAILED = '已切换，但未保存。请检查可用存储空间后重试。';

export class SelectionAuthority {
  /**
   * @param {object} o
   * @param {string} o.pendingId the stored choice being loaded
   * @param {Storage} o.storage
   * @param {(state: object) => void} o.notify publishes a state (window event + channel message)
   * @param {(id: string) => Promise<{status: string, id: string}>} o.switchCharacter
   * @param {() => string|null} o.runningId
   * @param {string} [o.authorityId]
   */
  constructor({ pendingId, storage, notify, switchCharacter, runningId, authorityId = crypto.randomUUID() }) {
    this.storage = storage;
    this.notify = notify;
    this.switchCharacter = switchCharacter;
    this.runningId = runningId;
    this.request = 0;
    this.state = {
      authorityId, revision: 0, currentId: null, pendingId, failedId: null, ready: false, message: MSG_LOADING, unsaved: false,
    };
  }

  snapshot() {
    return { ...this.state };
  }

  publish(patch) {
    Object.assign(this.state, patch);
    this.state.revision += 1;
    this.notify(this.snapshot());
  }

  ready(message) {
    this.publish({ ready: true, currentId: this.runningId(), pendingId: null, failedId: null, message });
  }

  unavailable() {
    this.publish({ ready: false, currentId: null, pendingId: null, message: MSG_UNAVAILABLE });
  }

  save(id) {
    try {
      saveSelection(this.storage, id);
      return true;
    } catch (error) {
      console.warn('[Lumo] 角色选择未保存', error);
      return false;
    }
  }

  async choose(id) {
    if (!this.state.ready) throw new Error(MSG_NOT_READY);
    this.request += 1;
    const request = this.request;
    this.publish({ pendingId: id, failedId: null, message: MSG_SWITCHING });
    let result;
    try {
      result = await this.switchCharacter(id);
    } catch (error) {
      if (request === this.request) {
        this.publish({ currentId: this.runningId(), pendingId: null, failedId: id, message: MSG_SWITCH_FAILED });
      }
      throw error;
    }
    if (request !== this.request || result.status === 'superseded') return result;
    const unsaved = !this.save(this.runningId());
    this.publish({ currentId: this.runningId(), pendingId: null, failedId: null, unsaved, message: unsaved ? MSG_UNSAVED : '' });
    return result;
  }

  retrySave() {
    if (!this.state.ready || this.state.pendingId !== null) return;
    if (this.save(this.runningId())) this.publish({ unsaved: false, message: MSG_SAVED });
    else this.publish({ unsaved: true, message: MSG_SAVE_FAILED });
  }

  /** A `retry` message reloads the page only while unavailable (not ready, nothing pending). */
  mayRetry() {
    return !this.state.ready && this.state.pendingId === null;
  }
}
