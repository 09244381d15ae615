// Replaces the running character: builds the new one off stage, and only the newest
// switch that is still wanted puts its model on stage; older ones clean up after
// themselves and report `superseded`.
import { getProfile } from '../../shared/characters.js';

export const SWITCHER_CLOSED = '角色切换器已关闭';
export const SAVE_OLD_ACCESSORIES_FAILED = '旧角色配饰保存失败，已取消切换';

export class CharacterSwitcher {
  /**
   * @param {object} o
   * @param {object} o.running the running character runtime
   * @param {(profile: object) => object} o.createRuntime
   * @param {(runtime: object, current: () => boolean) => Promise<any>} [o.prepare] mounts a new runtime's accessories
   * @param {(runtime: object) => void} o.activate applies the current session to a new runtime
   * @param {(runtime: object) => Promise<void>|void} o.saveOutgoing saves the outgoing character's accessories
   * @param {(next: object, old: object, prepared: any) => void} o.commit puts the new runtime on stage
   */
  constructor({ running, createRuntime, prepare = async () => null, activate, saveOutgoing = () => {}, commit }) {
    this.running = running;
    this.createRuntime = createRuntime;
    this.prepare = prepare;
    this.activate = activate;
    this.saveOutgoing = saveOutgoing;
    this.commit = commit;
    this.sequence = 0;
    this.closed = false;
  }

  async switchTo(id) {
    const profile = getProfile(id);
    if (this.closed) throw new Error(SWITCHER_CLOSED);
    this.sequence += 1;
    const sequence = this.sequence;
    const current = () => sequence === this.sequence && !this.closed;
    if (this.running.profile.id === id) return { status: 'unchanged', id };
    let next = null;
    try {
      next = this.createRuntime(profile);
      await next.initialize();
      const prepared = await this.prepare(next, current);
      if (!current()) {
        next.dispose();
        return { status: 'superseded', id };
      }
      this.activate(next);
      if (!current()) {
        next.dispose();
        return { status: 'superseded', id };
      }
      try {
        await this.saveOutgoing(this.running);
      } catch {
        throw new Error(SAVE_OLD_ACCESSORIES_FAILED);
      }
      const old = this.running;
      this.commit(next, old, prepared);
      this.running = next;
      next = null;
      try {
        old.dispose();
      } catch (error) {
        console.error('[Lumo] 旧角色清理失败', error);
      }
      return { status: 'switched', id };
    } catch (error) {
      next?.dispose();
      if (!current()) return { status: 'superseded', id };
      throw error;
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.running.dispose();
  }
}
