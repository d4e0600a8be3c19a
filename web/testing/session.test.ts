import { describe, expect, it, vi } from 'vitest';
import { CHANNEL_NOT_OPEN } from '../core/channelRoute';
import { mediaOf } from '../calls/media';
import { fakeSession } from './session';
import { ownMedia } from './store';

describe('the stand-in session', () => {
  it('is the object the test handed, its own parts kept and every other member filled', () => {
    const sendChat = vi.fn(() => true);
    const parts = { textRoomId: 't1', sendChat };
    const session = fakeSession(parts);
    expect(session).toBe(parts);
    expect(session.sendChat('привет')).toBe(true);
    expect(sendChat).toHaveBeenCalledWith('привет');
    expect(session.displayRoomId()).toBe('t1');
    session.joinRoom('v1');
    session.unsubscribeText();
    expect([session.roomId, session.displayRoomId()]).toEqual(['v1', 'v1']);
    expect(() => session.sendData('bob', { kind: 'control.request' })).toThrow(CHANNEL_NOT_OPEN);
  });

  it('stands in for its own media where the test asks', () => {
    const plain = fakeSession();
    const own = ownMedia({ roomId: 'v1' });
    expect([mediaOf(plain), mediaOf(own)]).toEqual([undefined, own]);
  });

  it('takes only members of the session and its media, of their types', () => {
    // @ts-expect-error: neither the session nor its media has this step
    fakeSession({ stopShare: () => undefined });
    // @ts-expect-error: the room is a string
    fakeSession({ roomId: 1 });
    // The checks above are the compiler's; at run time each part is kept as given.
    expect(fakeSession({ roomId: 'v2' }).roomId).toBe('v2');
  });
});
