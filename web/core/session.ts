// The one realtime connection of a signed-in user: the WebSocket with its authentication,
// heartbeat, latency sampling and reconnection, the room membership, and the room and chat
// messages it sends. The peers of the joined room are kept by what is attached to it; the
// frames that are not the socket's own go to their owners as they came.
import { deviceKind, errorText } from './api';
import { decodeServerFrame, type ClientFrame, type ServerFrame } from './protocol';
import type { Bootstrap, User } from './protocol';
import { newClientId, SentChats, type ChatFrame, type GiveBack } from './sentChats';
import type { ConnectionStatus } from './connection';
import { DUPLICATE_SESSION_TEXT, type LatencyReport, type SessionEvent } from './sessionEvents';

/**
 * The keeper of the joined room's peer connections (the calls subsystem attaches one to every
 * session): the session tells it the members the server reports, their signals, and what ends
 * the connections. A session without one builds no peer connection.
 */
export interface RoomPeers {
  ensurePeer(peerId: string, initiator: boolean): void;
  dropPeer(peerId: string): void;
  /** Every peer connection ends: another room, the room left, or the socket lost. */
  dropPeers(): void;
  handleSignal(from: string, data: unknown): Promise<void>;
  /** The microphone stops: the room was left, or the account was opened elsewhere. */
  stopMicrophone(): void;
  /** The session closed for good. */
  close(): void;
  /** The round trip in ms of each connected peer, for the latency report. */
  roundTrips(): Promise<Record<string, number>>;
}

export type SessionCallback = (event: SessionEvent) => void;

/** The frames the socket keeps to itself: sign-in, heartbeat, errors, and the room's peers and their signals. */
type SocketFrameType = 'pong' | 'auth.ok' | 'error' | 'room.peer_joined' | 'room.peer_left' | 'rtc.signal';

/** A server frame the session hands on to the owners of its type. */
export type OwnedFrame = Exclude<ServerFrame, { type: SocketFrameType }>;
export type OwnedFrameType = OwnedFrame['type'];
export type OwnedFrameOf<K extends OwnedFrameType> = Extract<OwnedFrame, { type: K }>;

/** Takes each owned frame, with the session it came on. */
export type FrameCallback = (frame: OwnedFrame, session: RealtimeSession) => void;

/** What others may tell the owner through the session: the link's status is the session's alone. */
export type ToldEvent = Exclude<SessionEvent, { type: 'status' }>;

/** The state of the link itself; sharing a screen shows only while it is up. */
type LinkState = Exclude<ConnectionStatus, 'sharing'>;

export const LATENCY_INTERVAL_MS = 5_000;
export const HEARTBEAT_INTERVAL_MS = 10_000;
export const PONG_TIMEOUT_MS = 30_000;
export const DUPLICATE_CLOSE_CODE = 4001;

/** The wait before reconnection attempt number `attempts` (counted from 0). */
export function reconnectDelay(attempts: number): number {
  return attempts >= 5 ? 30_000 : Math.min(30_000, 1_000 * 2 ** attempts);
}

/** The WebSocket address of a server base: http(s) becomes ws(s), then "/ws". */
export function socketUrl(base: string): string {
  const url = base.replace(/^http/, 'ws');
  return `${url.endsWith('/') ? url.slice(0, -1) : url}/ws`;
}

// The heartbeat measures with the monotonic clock, so a change of the system time neither
// drops a healthy link nor keeps a dead one.
const monotonicNow = (): number => performance.now();

export class RealtimeSession {
  base: string;
  token: string;
  me: User;
  roomId = '';
  textRoomId = '';
  ws: WebSocket | null = null;
  /** The joined room's other members as the server last reported them; signals come only from them. */
  members = new Set<string>();
  // The room whose member list the server sent last. Until the list of a newly joined room
  // comes, reports still on their way from the old room must not name members.
  private listedRoom = '';
  /** The ICE servers of the record the session started with. */
  readonly ice: RTCIceServer[];
  onEvent: SessionCallback;
  onFrame: FrameCallback;
  heartbeat: ReturnType<typeof setInterval> | null = null;
  lastPong = 0;
  pingSent = 0;
  serverLatency: number | null = null;
  statsTimer: ReturnType<typeof setInterval>;
  retry: ReturnType<typeof setTimeout> | null = null;
  attempts = 0;
  closed = false;
  duplicateSession = false;
  authenticatedSocket: WebSocket | null = null;
  private link: LinkState = 'offline';
  private sharing = false;
  private roomPeers: RoomPeers | null = null;
  private readonly sentChats = new SentChats(() => this.me.id, (frame) => this.sendWS(frame));

  constructor(base: string, token: string, bootstrap: Bootstrap, onEvent: SessionCallback, onFrame: FrameCallback) {
    this.base = base;
    this.token = token;
    this.me = bootstrap.user;
    this.statsTimer = setInterval(() => { void this.sampleLatency(); }, LATENCY_INTERVAL_MS);
    this.ice = bootstrap.iceServers;
    this.onEvent = onEvent;
    this.onFrame = onFrame;
  }

  /** Hands the joined room's peers to their keeper, before the session connects. */
  attachPeers(peers: RoomPeers): void {
    this.roomPeers = peers;
  }

  /** The room whose chat the page shows: the text room, else the voice room. */
  displayRoomId(): string {
    return this.textRoomId !== '' ? this.textRoomId : this.roomId;
  }

  subscribeText(roomId: string): void {
    this.textRoomId = roomId;
    this.sendWS({ type: 'text.subscribe', roomId });
  }

  unsubscribeText(): void {
    this.textRoomId = '';
    this.sendWS({ type: 'text.unsubscribe' });
  }

  emit(event: ToldEvent): void {
    this.onEvent(event);
  }

  /** The own screen share began or ended; the status says so while the link is up. */
  setSharing(sharing: boolean): void {
    this.sharing = sharing;
    this.tellStatus();
  }

  private setLink(link: LinkState): void {
    this.link = link;
    this.tellStatus();
  }

  // The one place the status is told; a closed session tells no more.
  private tellStatus(): void {
    if (this.closed) return;
    this.onEvent({ type: 'status', status: this.link === 'online' && this.sharing ? 'sharing' : this.link });
  }

  /** Sends on the current socket while it is open; otherwise the message is dropped. Says whether it went out. */
  // The server answers any frame before "auth.ok" with an error, which would read as the token
  // refused; the room and the subscription go out again once the socket is authenticated.
  sendWS(message: ClientFrame): boolean {
    const socket = this.ws;
    if (!socket || socket.readyState !== WebSocket.OPEN || socket !== this.authenticatedSocket) return false;
    socket.send(JSON.stringify(message));
    return true;
  }

  signal(to: string, data: unknown): void {
    this.sendWS({ type: 'rtc.signal', to, data });
  }

  connect(): void {
    this.closed = false;
    const url = socketUrl(this.base);
    this.setLink('connecting');
    const socket = new WebSocket(url);
    this.ws = socket;
    socket.onopen = () => {
      const auth: ClientFrame = { type: 'auth', token: this.token, device: deviceKind() };
      socket.send(JSON.stringify(auth));
    };
    socket.onmessage = (frame: MessageEvent) => {
      if (this.ws !== socket) return;
      void this.receive(socket, frame.data);
    };
    socket.onerror = () => {
      // A socket that was already replaced says nothing about the current link.
      if (this.ws === socket) this.setLink('offline');
    };
    socket.onclose = (event: CloseEvent) => {
      this.disconnected(socket, event.code);
    };
  }

  // Text that is not JSON, and any failure while acting, become "error" events; JSON that is
  // not a frame the client knows is dropped before anything of it is applied.
  private async receive(socket: WebSocket, data: unknown): Promise<void> {
    try {
      const text = String(data);
      const frame = decodeServerFrame(text);
      if (frame === null) {
        console.warn('Dropped a server frame that does not decode:', text.slice(0, 200));
        return;
      }
      await this.act(socket, frame);
    } catch (failure) {
      try {
        this.emit({ type: 'error', message: errorText(failure) });
      } catch {
        // The owner failed on the error report too; the socket stays open.
      }
    }
  }

  // The socket's own frames end here; every other one goes on to its owners after the session's
  // own part of it.
  private async act(socket: WebSocket, m: ServerFrame): Promise<void> {
    switch (m.type) {
      case 'pong':
        this.lastPong = monotonicNow();
        if (m.sent === this.pingSent) {
          this.serverLatency = Math.round(monotonicNow() - this.pingSent);
          void this.sampleLatency();
        }
        return;
      case 'auth.ok':
        this.authenticated(socket);
        return;
      case 'error':
        // An error before "auth.ok" on this socket is the server refusing the token.
        this.emit(socket === this.authenticatedSocket
          ? { type: 'error', message: m.message }
          : { type: 'auth.refused', message: m.message });
        return;
      case 'room.peer_joined':
        if (this.listsMembers()) this.members.add(m.peer.id);
        this.roomPeers?.ensurePeer(m.peer.id, true);
        this.tellStatus();
        return;
      case 'room.peer_left':
        this.members.delete(m.peerId);
        this.roomPeers?.dropPeer(m.peerId);
        return;
      case 'rtc.signal':
        await this.roomPeers?.handleSignal(m.from, m.data);
        return;
      case 'room.joined':
        if (m.roomId === this.roomId) {
          this.listedRoom = m.roomId;
          this.members = new Set(m.peers.map((peer) => peer.id));
        }
        break;
      case 'room.presence':
        if (this.listsMembers()) this.members = new Set(m.peers.map((peer) => peer.id).filter((id) => id !== this.me.id));
        break;
      case 'room.removed':
        this.leaveRoom();
        break;
      case 'text.removed':
        this.unsubscribeText();
        break;
      case 'chat.message': {
        const roomId = m.message.room_id || this.roomId;
        if (roomId !== '') this.sentChats.message(roomId, m.message);
        break;
      }
      case 'chat.history':
        this.sentChats.history(m.roomId, m.messages);
        break;
      case 'chat.changed':
        if (m.clientId !== undefined && m.action === 'delete') this.sentChats.deleted(m.clientId);
        break;
    }
    this.onFrame(m, this);
  }

  private authenticated(socket: WebSocket): void {
    this.authenticatedSocket = socket;
    this.lastPong = monotonicNow();
    this.stopHeartbeat();
    this.heartbeat = setInterval(() => {
      if (monotonicNow() - this.lastPong > PONG_TIMEOUT_MS) {
        this.disconnected(socket, 1006);
        socket.close();
      } else {
        this.sendPing();
      }
    }, HEARTBEAT_INTERVAL_MS);
    this.sendPing();
    this.attempts = 0;
    this.setLink('online');
    this.emit({ type: 'workspace' });
    if (this.roomId !== '') this.joinRoom(this.roomId);
    if (this.textRoomId !== '') this.subscribeText(this.textRoomId);
  }

  private stopHeartbeat(): void {
    if (this.heartbeat !== null) clearInterval(this.heartbeat);
    this.heartbeat = null;
  }

  sendPing(): void {
    this.pingSent = monotonicNow();
    this.sendWS({ type: 'ping', sent: this.pingSent });
  }

  async sampleLatency(): Promise<void> {
    const peers = this.roomPeers ? await this.roomPeers.roundTrips() : {};
    if (!this.closed) {
      const latency: LatencyReport = { server: this.serverLatency, peers };
      this.emit({ type: 'latency', ...latency });
    }
  }

  /** The loss of a socket; only the current socket's loss has effects. */
  disconnected(socket: WebSocket, code: number): void {
    if (socket !== this.ws) return;
    this.ws = null;
    this.serverLatency = null;
    this.emit({ type: 'latency', server: null, peers: {} });
    this.stopHeartbeat();
    this.forgetMembers();
    this.roomPeers?.dropPeers();
    const replaced = code === DUPLICATE_CLOSE_CODE;
    this.setLink(replaced ? 'replaced' : 'offline');
    this.sentChats.socketLost();
    if (replaced) {
      this.duplicateSession = true;
      this.roomPeers?.stopMicrophone();
      // The texts go back first, so the notice is the last word.
      this.sentChats.giveBackAll();
      const neverOnline = this.authenticatedSocket === null;
      this.emit({ type: 'replaced', neverOnline });
      if (!neverOnline) this.emit({ type: 'error', message: DUPLICATE_SESSION_TEXT });
    }
    if (!this.closed && !this.duplicateSession) {
      const delay = reconnectDelay(this.attempts);
      this.attempts += 1;
      if (this.retry !== null) clearTimeout(this.retry);
      this.retry = setTimeout(() => {
        this.retry = null;
        this.connect();
      }, delay);
    }
  }

  /** A room that went: the texts sent into it and not echoed go back to their senders. */
  roomRemoved(roomId: string): void {
    this.sentChats.giveBackRoom(roomId);
  }

  close(): void {
    this.closed = true;
    if (this.retry !== null) clearTimeout(this.retry);
    this.retry = null;
    this.stopHeartbeat();
    clearInterval(this.statsTimer);
    this.sentChats.forget();
    const socket = this.ws;
    this.ws = null;
    socket?.close();
    this.roomPeers?.close();
  }

  joinRoom(roomId: string): void {
    if (roomId !== this.roomId) {
      this.forgetMembers();
      this.roomPeers?.dropPeers();
    }
    this.roomId = roomId;
    this.sendWS({ type: 'room.join', roomId });
  }

  leaveRoom(): void {
    this.roomPeers?.stopMicrophone();
    this.forgetMembers();
    this.roomPeers?.dropPeers();
    this.roomId = '';
    this.sendWS({ type: 'room.leave' });
  }

  /**
   * Into the subscribed text room, else the joined voice room, under an id of its own; false
   * when the frame did not go out. One that went out is pending until the server's echo of it
   * arrives; when the socket is lost first and the room's history on the next socket does not
   * hold it either, it goes out again under its id where the server keeps ids, and elsewhere
   * `lost` runs; `lost` runs too when no socket follows (`SentChats`).
   */
  sendChat(body: string, lost?: GiveBack): boolean {
    const roomId = this.displayRoomId();
    const frame: ChatFrame = this.textRoomId !== ''
      ? { type: 'chat.send', body, roomId: this.textRoomId, clientId: newClientId() }
      : { type: 'chat.send', body, clientId: newClientId() };
    const sent = this.sendWS(frame);
    if (sent && lost) this.sentChats.sent(roomId, frame, lost);
    return sent;
  }

  private listsMembers(): boolean {
    return this.roomId !== '' && this.listedRoom === this.roomId;
  }

  private forgetMembers(): void {
    this.listedRoom = '';
    this.members.clear();
  }
}
