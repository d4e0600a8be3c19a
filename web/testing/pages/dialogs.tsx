import '../sheet';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import type { Bootstrap } from '../../core/protocol';
import { registerSubsystem } from '../../core/registry';
import { appStore, patchSlice, type AppState, type SliceKey } from '../../core/store';
import { callsCode } from '../../calls';
import { screenCode } from '../../screen';
import { FrameHarness, fixtureBootstrap, pageSubsystems } from '../frame';
import { answer, installPanelServer } from '../panelServer';
import { fakeSession } from '../session';

/* The page of the dialogs' browser tests, built at test time only: the real frame with every
   subsystem registered as the App registers them, in a voice room of «лес» with bob, its text
   channel shown. A test opens a dialog through the page's controls or through `window.dialogs`
   (a store change), and reads the requests the dialogs' actions made. */

const bob = { id: 'u2', username: 'bob', device: 'web' };
const contact = (id: string, username: string) => ({ id, username, status: 'accepted', requested_by: 'u1', presence: 'online' });
const bootstrap: Bootstrap = {
  ...fixtureBootstrap,
  contacts: [contact('u2', 'bob'), contact('u3', 'eve')],
  // The shown text channel joins them through the harness.
  rooms: [
    { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
    { id: 'v2', name: 'второй голос', kind: 'voice', community_id: 'c1' },
  ],
};

const textRoom = { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' };

const requests: { method: string; path: string }[] = [];
const recorded = (reply: unknown) => (url: URL, init: RequestInit | undefined) => {
  requests.push({ method: init?.method ?? 'GET', path: url.pathname });
  return reply;
};
const now = new Date().toISOString();
// Every other request of the server is recorded and answered with an empty record.
answer(/^\/api\//, recorded({}));
answer(/\/pins$/, recorded({
  pins: [{ id: 'm2', username: 'vera', pinned_by: 'u1', pinned_by_name: 'vera', expires_at: now, body: 'Снимок', image_id: 'p1', created_at: now }],
  ownCount: 1,
}));
answer(/^\/api\/chat-images\//, () => fetch('/vanel.svg'));
answer(/^\/api\/communities\/[^/]+\/(members|roles)$/, (url) => (url.pathname.endsWith('members') ? { members: [] } : { roles: [] }));

const shownMessages = [
  { id: 'm1', room_id: 't1', user_id: 'u1', username: 'vera', body: 'Своё сообщение', created_at: now },
  { id: 'm2', room_id: 't1', user_id: 'u1', username: 'vera', body: 'Снимок', created_at: now, image_id: 'p1' },
];

declare global {
  interface Window {
    dialogs: {
      patch: <K extends SliceKey>(key: K, part: Partial<AppState[K]>) => void;
      state: () => AppState;
      requests: typeof requests;
      /** Both lazy parts the dialogs live in are in. */
      ready: Promise<unknown>;
      /** Gives the page a session in the voice room, for actions that need one (a hang-up, a room switch). */
      withSession: () => void;
    };
  }
}

installPanelServer();
for (const subsystem of pageSubsystems) registerSubsystem(subsystem);

window.dialogs = {
  patch: (key, part) => patchSlice(key, part),
  state: () => appStore.getState(),
  requests,
  ready: Promise.all([callsCode.load(), screenCode.load()]),
  withSession: () => patchSlice('link', { session: fakeSession({ roomId: 'v1', me: { id: 'u1', username: 'vera' } }) }),
};

/** The harness fills the store as it first renders; the room's peers and the chat come after. */
function DialogsPage() {
  useEffect(() => {
    patchSlice('room', { roomPeers: [bob] as never });
    patchSlice('messages', { shownMessages });
  }, []);
  return (
    <FrameHarness
      bootstrap={bootstrap}
      initial={{
        voiceRoomId: 'v1', micOn: true, networkStatus: 'online', textRoom,
        slices: { account: { contacts: bootstrap.contacts } },
      }}
    />
  );
}

createRoot(document.getElementById('root')!).render(<DialogsPage />);
