// A stand-in server and session for the call lifecycle's tests: REST answers by path, every
// request recorded, and a session that logs its room and microphone steps (it stands in for
// its own media too).
import type { Bootstrap, User } from '../core/protocol';
import type { FakeSession } from './session';
import { ownMedia } from './store';
import { routeFetch, type Route } from './fetchRouter';

export const ann: User = { id: 'ann', username: 'ann' };
export const bob: User = { id: 'bob', username: 'bob' };
export const cat: User = { id: 'cat', username: 'cat' };

export interface FakeServer {
  /** Answers by "METHOD path"; a function answers when the request arrives. */
  routes: Record<string, Route>;
  /** Each request as "METHOD path" with its JSON body. */
  readonly requests: { route: string; body: unknown }[];
}

export function fakeServer(): FakeServer {
  const router = routeFetch();
  return {
    routes: router.routes,
    get requests() {
      return router.requests.map(({ method, path, search, body }) => ({ route: `${method} ${path}${search}`, body }));
    },
  };
}

/** The session's microphone track as the stand-in holds it. */
export const fakeTrack = {} as MediaStreamTrack;

/** A stand-in session, its own media, that logs its room and microphone steps in `log`. */
export function callSession(me: User = ann): FakeSession<{ log: string[]; mic: MediaStreamTrack | null }> {
  const log: string[] = [];
  const session: FakeSession<{ mic: MediaStreamTrack | null }> = ownMedia({
    me,
    mic: null as MediaStreamTrack | null,
    joinRoom(id: string) { log.push(`join ${id}`); session.roomId = id; },
    leaveRoom() { log.push('leave'); session.roomId = ''; session.mic = null; },
    stopMicrophone() { log.push('stop mic'); session.mic = null; },
    async toggleMic(): Promise<boolean> {
      session.mic = session.mic ? null : fakeTrack;
      log.push(session.mic ? 'mic on' : 'mic off');
      return session.mic !== null;
    },
    setDeafened(deafened: boolean) { log.push(`deafened ${deafened}`); },
  });
  return Object.assign(session, { log });
}

/** A workspace record of `me` with a direct call to each peer, each with its voice room. */
export function record(me: User, peers: User[], activeCall?: Bootstrap['activeCall']): Bootstrap {
  const base: Bootstrap = {
    user: me, iceServers: [], communities: [],
    contacts: peers.map((peer) => ({ ...peer, status: 'accepted', requested_by: me.id })),
    rooms: peers.map((peer) => ({ id: `room-${peer.id}`, name: 'Звонок', kind: 'voice', call_id: `call-${peer.id}` })),
    calls: peers.map((peer) => ({ id: `call-${peer.id}`, kind: 'direct', owner_id: me.id, participants: [me, peer] })),
  };
  return activeCall === undefined ? base : { ...base, activeCall };
}
