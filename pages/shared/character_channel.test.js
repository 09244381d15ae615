import { describe, expect, it, vi } from 'vitest';
import { openCharacterChannel } from './character_channel.js';

describe('character channel', () => {
  it('outside the desktop app is ready at once and refuses to send', async () => {
    const channel = openCharacterChannel({ isHost: () => false, listen: vi.fn(), emit: vi.fn() });
    await channel.ready;
    await expect(channel.send({ type: 'query' })).rejects.toThrow('角色通信不可用');
  });

  it('delivers payloads to subscribers until disposed, and removes the listener', async () => {
    let handler = null;
    const off = vi.fn();
    const emitted = [];
    const channel = openCharacterChannel({
      isHost: () => true,
      listen: async (event, fn) => { expect(event).toBe('lumo-character'); handler = fn; return off; },
      emit: async (event, payload) => { emitted.push([event, payload]); },
    });
    const seen = [];
    channel.on((m) => seen.push(m));
    await channel.send({ type: 'query' });
    handler({ payload: { type: 'select', id: 'lumo01' } });
    channel.dispose();
    handler({ payload: { type: 'select', id: 'lumo02' } });
    expect(emitted).toEqual([['lumo-character', { type: 'query' }]]);
    expect(seen).toEqual([{ type: 'select', id: 'lumo01' }]);
    expect(off).toHaveBeenCalledTimes(1);
  });
});
