// A port of the App's state for tests: the setters record what they were given and the
// updaters apply to plain values kept here.
import { vi } from 'vitest';
import type { ActivityEntry } from './activity';
import { notifyWith } from './activity';
import type { AppPort } from './appPort';
import { handleSessionEvent } from './dispatch';
import type { Bootstrap, Contact } from './records';
import type { AppSeams } from './seams';

export interface TestPort extends AppPort {
  state: { activity: ActivityEntry[]; contacts: Contact[]; toast: string; bootstrap: Bootstrap | null };
}

export function testSeams(): AppSeams {
  return {
    calls: {
      hasPendingEnds: vi.fn(() => false),
      flushPendingEnds: vi.fn(async () => undefined),
      reconcileActiveCall: vi.fn(async () => undefined),
      hangUp: vi.fn(async () => undefined),
      handleMicToggle: vi.fn(),
      handleDeafenToggle: vi.fn(),
      openDirect: vi.fn(),
    },
    control: { revokeControl: vi.fn(async () => undefined) },
    files: { routeFiles: vi.fn() },
    desktop: { reapplyAutostart: vi.fn(async () => undefined) },
    sessionEvents: {},
  };
}

export function testPort(seams: AppSeams = testSeams()): TestPort {
  const state: TestPort['state'] = { activity: [], contacts: [], toast: '', bootstrap: null };
  const port: TestPort = {
    state,
    sessionRef: { current: null },
    presenceRef: { current: 'online' },
    deafenedRef: { current: false },
    connectGeneration: { current: 0 },
    currentCallRef: { current: null },
    setPresence: vi.fn((mode: string) => { port.presenceRef.current = mode; }),
    setDeafened: vi.fn((flag: boolean) => { port.deafenedRef.current = flag; }),
    setCurrentCall: vi.fn((call) => { port.currentCallRef.current = call; }),
    setNetworkStatus: vi.fn(),
    setLatency: vi.fn(),
    setBootstrap: vi.fn((record) => { state.bootstrap = record; }),
    setContactList: vi.fn((update) => { state.contacts = typeof update === 'function' ? update(state.contacts) : update; }),
    setRoomPeers: vi.fn(),
    setShownMessages: vi.fn(),
    setScreenStreams: vi.fn(),
    setVoiceRoomId: vi.fn(),
    setMicOn: vi.fn(),
    setWorkspace: vi.fn(),
    setActivity: vi.fn((update) => { state.activity = typeof update === 'function' ? update(state.activity) : update; }),
    setToast: vi.fn((text: string) => { state.toast = text; }),
    setSessionToken: vi.fn(),
    notify: (text: string) => notifyWith(port, text),
    handleSessionEvent: (event) => handleSessionEvent(port, event),
    seams,
  };
  return port;
}
