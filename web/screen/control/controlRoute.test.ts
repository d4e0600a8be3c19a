// The control route on a real peer mesh: its messages as they arrive on the channel, and the
// end of control with the channel and the peer.
import { describe, expect, it, vi } from 'vitest';
import type { FakeChannel } from '../../testing/rtc';
import { BOB, meshChannelEachTest, settle, type MeshEvent, type MeshFixture } from '../../testing/mesh';

vi.mock('../../audio', () => import('../../testing/audioSubsystem'));

let fixture: MeshFixture;
let channel: FakeChannel;
meshChannelEachTest(BOB, (made, opened) => {
  fixture = made;
  channel = opened;
});

async function deliver(message: unknown): Promise<MeshEvent[]> {
  fixture.events.length = 0;
  channel.receive(JSON.stringify(message));
  await settle(40);
  return fixture.events;
}

describe('control messages', () => {
  it.each<[string, unknown, MeshEvent[]]>([
    ['control.request', { kind: 'control.request' }, [{ type: 'control.request', from: BOB }]],
    ['control.granted with a text session', { kind: 'control.granted', session: 's1' }, [{ type: 'control.granted', from: BOB, session: 's1' }]],
    ['control.granted without a text session', { kind: 'control.granted', session: 5 }, []],
    ['control.denied', { kind: 'control.denied' }, [{ type: 'control.denied', from: BOB }]],
    ['control.revoked', { kind: 'control.revoked' }, [{ type: 'control.revoked', from: BOB }]],
    ['control.input', { kind: 'control.input', session: 's1', event: { kind: 'move', x: 1 } },
      [{ type: 'control.input', from: BOB, session: 's1', event: { kind: 'move', x: 1 } }]],
    ['control.input without an event', { kind: 'control.input', session: 's1' }, []],
    ['control.input whose event has no text kind', { kind: 'control.input', session: 's1', event: { kind: 3 } }, []],
    ['an unknown control kind', { kind: 'control.party' }, []],
  ])('%s', async (_name, message, expected) => {
    expect(await deliver(message)).toEqual(expected);
  });

  it('closing the channel tells control.revoked for the peer', () => {
    fixture.events.length = 0;
    channel.close();
    expect(fixture.events).toEqual([{ type: 'control.revoked', from: BOB }]);
  });
});
