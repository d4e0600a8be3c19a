// The one stand-in for the page's session and its media: every public member of
// `RealtimeSession` and of `MediaSession`, each doing nothing (or keeping its room and its text
// room as the real one does) until a test hands its own. The defaults are typed against both,
// so a member added, taken away or changed there breaks this file at compile time, and a part a
// test hands that neither has any more breaks that test.
import { CHANNEL_NOT_OPEN } from '../core/channelRoute';
import { defaultServerEndpoint } from '../core/api';
import { defaultAudioSettings } from '../audio/audioSettings';
import type { RealtimeSession } from '../core/session';
import type { MediaSession } from '../calls/media';

/** The public members of a type, each writable, as a test sets them. */
type Writable<T> = { -readonly [K in keyof T]: T[K] };

/** What a stand-in holds: the session's public members and its media's. */
export type SessionParts = Writable<RealtimeSession> & Writable<MediaSession>;

/** A stand-in session: usable wherever the page takes a session or its media, with the test's own parts as it gave them. */
export type FakeSession<T = object> = RealtimeSession & MediaSession & T;

/** The parts a test hands: members of the session or its media, nothing else. */
export type FakeParts<T> = T & Partial<SessionParts> & Record<Exclude<keyof T, keyof SessionParts>, never>;

/** A handle of a cleared timer, for the session's timer fields. */
function idleTimer(): ReturnType<typeof setInterval> {
  const timer = setInterval(() => undefined, 60_000);
  clearInterval(timer);
  return timer;
}

function defaults(): SessionParts {
  return {
    base: defaultServerEndpoint, token: 'token', me: { id: 'me', username: 'ann' },
    roomId: '', textRoomId: '', ws: null, members: new Set(), ice: [],
    onEvent: () => undefined, onFrame: () => undefined,
    heartbeat: null, lastPong: 0, pingSent: 0, serverLatency: null, statsTimer: idleTimer(), retry: null, attempts: 0,
    closed: false, duplicateSession: false, authenticatedSocket: null,
    attachPeers: () => undefined,
    displayRoomId() { return this.textRoomId !== '' ? this.textRoomId : this.roomId; },
    subscribeText(roomId) { this.textRoomId = roomId; },
    unsubscribeText() { this.textRoomId = ''; },
    emit(event) { this.onEvent(event); },
    setSharing: () => undefined,
    sendWS: () => false,
    signal: () => undefined,
    connect() { this.closed = false; },
    sendPing: () => undefined,
    sampleLatency: async () => undefined,
    disconnected: () => undefined,
    close() { this.closed = true; },
    joinRoom(roomId) { this.roomId = roomId; },
    leaveRoom() { this.roomId = ''; },
    sendChat: () => false,
    roomRemoved: () => undefined,

    mic: null, peers: new Map(),
    ensurePeer: () => undefined, dropPeer: () => undefined, dropPeers: () => undefined,
    handleSignal: async () => undefined, stopMicrophone: () => undefined, roundTrips: async () => ({}),
    setDeafened: () => undefined, refreshIceServers: () => undefined, toggleMic: async () => false,
    microphoneLevel: () => null, pushToTalk: () => undefined,
    configureAudio: async () => undefined, audioSettings: () => defaultAudioSettings(),
    onMesh: async (step) => step(),
    peerVolume: () => 1, setPeerVolume: () => undefined,
    channel() { throw new Error(CHANNEL_NOT_OPEN); },
    sendData() { throw new Error(CHANNEL_NOT_OPEN); },
  };
}

/**
 * Fills the test's parts with the defaults of every member it left out and answers them as a
 * session: the same object, so the test's own reference and `this` in its parts see one state.
 */
export function fakeSession<T extends object = object>(parts: FakeParts<T> = {} as FakeParts<T>): FakeSession<T> {
  const filled: Record<string, unknown> = parts;
  for (const [name, value] of Object.entries(defaults())) if (!(name in filled)) filled[name] = value;
  // Only the real class's private members are missing, and nothing outside the class reads them.
  return filled as unknown as FakeSession<T>;
}
