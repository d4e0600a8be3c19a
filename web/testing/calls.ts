// A stand-in server and session for the call lifecycle's tests: REST answers by path, every
// request recorded, and a session that logs its room and microphone steps (it stands in for
// its own media too).
import { defaultServerEndpoint } from '../core/api';
import type { Bootstrap, User } from '../core/protocol';
import type { RealtimeSession } from '../core/session';
import type { MediaSession } from '../calls/media';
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

export interface FakeSession {
  me: User;
  base: string;
  token: string;
  roomId: string;
  mic: MediaStreamTrack | null;
  log: string[];
  joinRoom(id: string): void;
  leaveRoom(): void;
  stopMicrophone(): void;
  toggleMic(): Promise<unknown>;
  setDeafened(deafened: boolean): void;
  refreshIceServers(): void;
  subscribeText(): void;
  unsubscribeText(): void;
}

/** The session's microphone track as the stand-in holds it. */
export const fakeTrack = {} as MediaStreamTrack;

export function fakeSession(me: User = ann): FakeSession & RealtimeSession & MediaSession {
  const session: FakeSession = {
    me, base: defaultServerEndpoint, token: 'token', roomId: '', mic: null, log: [],
    joinRoom(id) { this.log.push(`join ${id}`); this.roomId = id; },
    leaveRoom() { this.log.push('leave'); this.roomId = ''; this.mic = null; },
    stopMicrophone() { this.log.push('stop mic'); this.mic = null; },
    async toggleMic() {
      this.mic = this.mic ? null : fakeTrack;
      this.log.push(this.mic ? 'mic on' : 'mic off');
      return this.mic !== null;
    },
    setDeafened(deafened) { this.log.push(`deafened ${deafened}`); },
    refreshIceServers: () => undefined,
    subscribeText: () => undefined,
    unsubscribeText: () => undefined,
  };
  return ownMedia(session) as FakeSession & RealtimeSession & MediaSession;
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
