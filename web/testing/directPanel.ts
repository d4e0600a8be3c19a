// The core's direct-panel mount as its tests see it: ann signed in with bob's conversation open,
// a stand-in panel that records every props it is given, and a session with what the mount calls.
import { vi } from 'vitest';
import type { DirectPanelProps } from '../core/mounts';
import type { Bootstrap, Contact, User } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import type { RealtimeSession } from '../core/session';
import { patchSlice, resetStore } from '../core/store';

export const bob: User = { id: 'u2', username: 'bob' };
export const bobContact: Contact = { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'me', presence: 'online' };
export const panelRecord: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [], communities: [] };

export interface RecordedPanel {
  props: DirectPanelProps[];
  latest(): DirectPanelProps;
  unplug(): void;
}

/** A fresh store with bob's conversation open, and the stand-in panel registered. */
export function openBobsConversation(): RecordedPanel {
  resetStore();
  patchSlice('account', { bootstrap: panelRecord, sessionToken: 'tok', contacts: [bobContact] });
  patchSlice('ui', { homeView: true, directContact: bob });
  const props: DirectPanelProps[] = [];
  const unplug = registerSubsystem({
    name: 'messages',
    mounts: { directPanel: (given) => { props.push(given); return null; } },
  });
  return { props, latest: () => props[props.length - 1]!, unplug };
}

export function panelSession(overrides: Partial<RealtimeSession> = {}): RealtimeSession {
  return { peerVolume: vi.fn(() => 0.4), setPeerVolume: vi.fn(), sendData: vi.fn(), pushToTalk: vi.fn(), ...overrides } as unknown as RealtimeSession;
}
