// The one realtime connection of a signed-in user: the WebSocket with its authentication,
// heartbeat, latency sampling and reconnection, and the room and chat messages it sends.
import { deviceKind, errorText } from './api';
import { decodeServerFrame, type ClientFrame, type ServerFrame } from './protocol';
import type { Bootstrap, ChatMessage, User } from './protocol';
import type { AudioSettings } from './audioSettings';
import {
  DUPLICATE_SESSION_TEXT, STATUS_CONNECTING, STATUS_OFFLINE, STATUS_ONLINE,
  type LatencyReport, type SessionEvent,
} from './sessionEvents';

/** One remote peer of the joined voice room; the peer mesh adds what else it keeps. */
export interface PeerState {
  pc: RTCPeerConnection;
}

/** The microphone capture graph that produces the sent track. */
export interface AudioEngineHandle {
  readonly stream: MediaStream;
  close(): void;
  /** The input level before the gate, in dBFS. */
  level(): number;
  configure(settings: AudioSettings): void;
  pushToTalk(pressed: boolean): void;
}

/**
 * Where the file transfer plugs into the peer mesh; a hook nobody set leaves it out (file
 * frames are ignored).
 */
export interface MediaHooks {
  /** A file chunk's length as it arrives, before it waits its turn behind the frames before it. */
  fileArrival?(peerId: string, length: number): void;
  /** A file chunk or file message from a peer, handled in the order of the peer's channel. */
  fileFrame?(peerId: string, frame: ArrayBuffer | PeerMessage): Promise<void> | void;
  /** A peer is being dropped: its transfers end here, before its screen and control events. */
  peerDropped?(peerId: string): void;
}

/**
 * What the peer mesh, the microphone and the screen share add to a session. Those parts set
 * `media` when they are present; without it the session builds no peer connections and holds
 * no microphone or screen.
 */
export interface SessionMedia {
  ensurePeer(peerId: string, initiator: boolean): void;
  dropPeer(peerId: string): void;
  handleSignal(from: string, data: unknown): Promise<void>;
  stopMicrophone(): void;
  stopShare(): void;
  /**
   * Shares the screen with the room's peers, by the stored choice when none is given; nothing
   * while a share runs; raises a failed start.
   */
  startShare(settings?: ShareChoice): Promise<void>;
  /** Records and tells the peer whether the user wants to see its screen. */
  setScreenWatching(peerId: string, watch: boolean): void;
  /** The shared track's display surface ("monitor" for a whole monitor), or "unknown". */
  getShareSurface(): string;
  setDeafened(deafened: boolean): void;
  refreshIceServers(servers: RTCIceServer[]): void;
  toggleMic(): Promise<unknown>;
  /** Stores the clamped listening volume of a peer and applies it to the peer's voice. */
  setPeerVolume(peerId: string, volume: number): void;
  /** The raw microphone level in dBFS, or null while no microphone is on. */
  microphoneLevel(): number | null;
  pushToTalk(pressed: boolean): void;
  /** Puts new audio settings in force: engine, levellers and every received voice's output. */
  configureAudio(settings: AudioSettings): Promise<void>;
  /** The audio settings the session holds in force. */
  audioSettings(): AudioSettings;
  /** The peer's data channel while it is open; throws CHANNEL_NOT_OPEN otherwise. */
  channel(peerId: string): RTCDataChannel;
  /** One message on the peer's open data channel; throws CHANNEL_NOT_OPEN otherwise. */
  sendData(peerId: string, message: PeerMessage): void;
}

/** The picture size and rate a share starts with; the screen subsystem declares its fields. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface ShareChoice {}

/** A message between peers on their data channel, tagged by its dotted `kind`. */
export interface PeerMessage {
  kind: string;
  [field: string]: unknown;
}

export const CHANNEL_NOT_OPEN = 'P2P-канал ещё не подключён';
export const SCREEN_CAPTURE_UNAVAILABLE = 'Захват экрана недоступен';

/** The fields of a statistics report's entries that the latency sample reads. */
interface StatsEntry {
  type: string;
  id: string;
  selectedCandidatePairId?: string;
  nominated?: boolean;
  currentRoundTripTime?: number;
}

export type SessionCallback = (event: SessionEvent) => void;

/** A chat message that went out on the current socket and whose echo has not come back. */
interface PendingChat {
  roomId: string;
  body: string;
  lost: () => void;
}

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

export function volumesKey(userId: string): string {
  return `quorvane.volumes:${userId}`;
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
  mic: MediaStreamTrack | null = null;
  deafened = false;
  volumes = new Map<string, number>();
  audioEngine: AudioEngineHandle | null = null;
  screen: MediaStreamTrack | null = null;
  ws: WebSocket | null = null;
  peers = new Map<string, PeerState>();
  /** The joined room's other members as the server last reported them; signals come only from them. */
  members = new Set<string>();
  // The room whose member list the server sent last. Until the list of a newly joined room
  // comes, reports still on their way from the old room must not name members.
  private listedRoom = '';
  ice: RTCIceServer[];
  onEvent: SessionCallback;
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
  media: SessionMedia | null = null;
  /** Filled by the file transfer; the peer mesh calls them. */
  mediaHooks: MediaHooks = {};
  // A frame handed to an open socket may still die with it, unseen by the server.
  private pendingChats: PendingChat[] = [];

  constructor(base: string, token: string, bootstrap: Bootstrap, onEvent: SessionCallback) {
    this.base = base;
    this.token = token;
    this.me = bootstrap.user;
    this.statsTimer = setInterval(() => { void this.sampleLatency(); }, LATENCY_INTERVAL_MS);
    this.ice = bootstrap.iceServers;
    this.onEvent = onEvent;
    this.loadVolumes();
  }

  private loadVolumes(): void {
    try {
      const stored: unknown = JSON.parse(localStorage.getItem(volumesKey(this.me.id)) ?? '{}');
      if (stored === null || typeof stored !== 'object') return;
      for (const [peerId, value] of Object.entries(stored)) {
        if (typeof value === 'number' && Number.isFinite(value)) {
          this.volumes.set(peerId, Math.min(1, Math.max(0, value)));
        }
      }
    } catch {
      // Unreadable volumes keep what was read so far.
    }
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

  setDeafened(deafened: boolean): void {
    this.deafened = deafened;
    this.media?.setDeafened(deafened);
  }

  stopMicrophone(): void {
    this.media?.stopMicrophone();
  }

  emit(event: SessionEvent): void {
    this.onEvent(event);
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
    this.emit({ type: 'status', status: STATUS_CONNECTING });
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
      if (this.ws === socket) this.emit({ type: 'status', status: STATUS_OFFLINE });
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
      case 'room.joined':
        if (m.roomId === this.roomId) {
          this.listedRoom = m.roomId;
          this.members = new Set(m.peers.map((peer) => peer.id));
        }
        this.emit({ type: 'room', roomId: m.roomId, peers: m.peers });
        return;
      case 'room.presence':
        if (this.listsMembers()) this.members = new Set(m.peers.map((peer) => peer.id).filter((id) => id !== this.me.id));
        this.emit({
          type: 'presence',
          peers: m.peers.filter((peer) => peer.id !== this.me.id),
        });
        return;
      case 'room.peer_joined':
        if (this.listsMembers()) this.members.add(m.peer.id);
        this.ensurePeer(m.peer.id, true);
        this.emit({ type: 'status', status: STATUS_ONLINE });
        return;
      case 'room.peer_left':
        this.members.delete(m.peerId);
        this.dropPeer(m.peerId);
        return;
      case 'text.removed':
        this.unsubscribeText();
        this.emit({ type: 'workspace' });
        return;
      case 'chat.history':
        this.emit({ type: 'history', roomId: m.roomId, messages: m.messages });
        return;
      case 'call.ringing':
        this.emit({ type: 'incoming.call', callId: m.callId, sessionId: m.sessionId, from: m.from });
        return;
      case 'call.connection':
        this.emit({ type: 'call.connection', callId: m.callId, sessionId: m.sessionId, userId: m.userId, connected: m.connected });
        return;
      case 'call.moved':
        this.emit({
          type: 'call.moved', callId: m.callId, previousCallId: m.previousCallId, sessionId: m.sessionId,
          participants: m.participants,
        });
        return;
      case 'call.state':
        this.emit({ type: 'call.state', callId: m.callId, sessionId: m.sessionId, state: m.state });
        return;
      case 'direct.message':
        this.emit({ type: 'direct.message', message: m.message });
        return;
      case 'community.notification':
        this.emit({
          type: 'community.notification', communityId: m.communityId, roomId: m.roomId, roomName: m.roomName,
          message: m.message,
        });
        return;
      case 'workspace.changed':
        this.emit({ type: 'workspace' });
        return;
      case 'room.removed':
        this.leaveRoom();
        this.emit({ type: 'room.removed', roomId: m.roomId });
        return;
      case 'chat.changed':
        this.emit({ type: 'chat.changed', scope: m.scope, messageId: m.messageId, action: m.action });
        return;
      case 'chat.message':
        this.confirmChat(m.message);
        this.emit({ type: 'message', message: m.message });
        return;
      case 'contact.presence':
        this.emit({ type: 'contact.presence', userId: m.userId, presence: m.presence, last_seen: m.last_seen });
        return;
      case 'contacts.changed':
        this.emit({ type: 'contacts' });
        return;
      case 'rtc.signal':
        await this.handleSignal(m.from, m.data);
        return;
      case 'error':
        // An error before "auth.ok" on this socket is the server refusing the token.
        this.emit(socket === this.authenticatedSocket
          ? { type: 'error', message: m.message }
          : { type: 'auth.refused', message: m.message });
        return;
      default:
        // A frame type added to the protocol without its case here fails to compile.
        m satisfies never;
    }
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
    this.emit({ type: 'status', status: STATUS_ONLINE });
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
    const report: Record<string, number> = {};
    for (const [peerId, peer] of this.peers) {
      if (peer.pc.connectionState !== 'connected') continue;
      try {
        const stats = await peer.pc.getStats();
        let selectedPair: string | undefined;
        stats.forEach((entry: StatsEntry) => {
          if (entry.type === 'transport') selectedPair = entry.selectedCandidatePairId || undefined;
        });
        stats.forEach((entry: StatsEntry) => {
          if (entry.type !== 'candidate-pair') return;
          const matches = selectedPair !== undefined ? entry.id === selectedPair : entry.nominated === true;
          const roundTrip = entry.currentRoundTripTime;
          if (matches && roundTrip !== undefined && Number.isFinite(roundTrip)) {
            report[peerId] = Math.round(roundTrip * 1000);
          }
        });
      } catch {
        // A peer without statistics is left out of the report.
      }
    }
    if (!this.closed) {
      const latency: LatencyReport = { server: this.serverLatency, peers: report };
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
    this.dropPeers();
    this.emit({ type: 'status', status: STATUS_OFFLINE });
    const lost = this.pendingChats;
    this.pendingChats = [];
    for (const chat of lost) chat.lost();
    if (code === DUPLICATE_CLOSE_CODE) {
      this.duplicateSession = true;
      this.stopMicrophone();
      this.emit({ type: 'error', message: DUPLICATE_SESSION_TEXT });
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

  close(): void {
    this.closed = true;
    if (this.retry !== null) clearTimeout(this.retry);
    this.retry = null;
    this.stopHeartbeat();
    clearInterval(this.statsTimer);
    this.pendingChats = [];
    const socket = this.ws;
    this.ws = null;
    socket?.close();
    this.dropPeers();
    this.audioEngine?.close();
    this.audioEngine = null;
    this.mic = null;
    this.stopShare();
  }

  joinRoom(roomId: string): void {
    if (roomId !== this.roomId) {
      this.forgetMembers();
      this.dropPeers();
    }
    this.roomId = roomId;
    this.sendWS({ type: 'room.join', roomId });
  }

  leaveRoom(): void {
    this.stopMicrophone();
    this.forgetMembers();
    this.dropPeers();
    this.roomId = '';
    this.sendWS({ type: 'room.leave' });
  }

  /**
   * Into the subscribed text room, else the joined voice room; false when the frame did not go
   * out. One that went out is pending until the server's echo of it arrives; `lost` runs when
   * the socket is lost first.
   */
  sendChat(body: string, lost?: () => void): boolean {
    const roomId = this.displayRoomId();
    const sent = this.sendWS(this.textRoomId !== '' ? { type: 'chat.send', body, roomId: this.textRoomId } : { type: 'chat.send', body });
    if (sent && lost) this.pendingChats.push({ roomId, body, lost });
    return sent;
  }

  /** The own text message echoed by the server is no longer pending. */
  private confirmChat(message: ChatMessage): void {
    if (message.user_id !== this.me.id || message.image_id) return;
    const index = this.pendingChats.findIndex((chat) => chat.roomId === message.room_id && chat.body === message.body);
    if (index >= 0) this.pendingChats.splice(index, 1);
  }

  private listsMembers(): boolean {
    return this.roomId !== '' && this.listedRoom === this.roomId;
  }

  private forgetMembers(): void {
    this.listedRoom = '';
    this.members.clear();
  }

  dropPeers(): void {
    for (const peerId of Array.from(this.peers.keys())) this.dropPeer(peerId);
  }

  dropPeer(peerId: string): void {
    this.media?.dropPeer(peerId);
  }

  ensurePeer(peerId: string, initiator: boolean): void {
    this.media?.ensurePeer(peerId, initiator);
  }

  async handleSignal(from: string, data: unknown): Promise<void> {
    await this.media?.handleSignal(from, data);
  }

  async toggleMic(): Promise<unknown> {
    return this.media?.toggleMic();
  }

  refreshIceServers(servers: RTCIceServer[]): void {
    this.ice = servers;
    this.media?.refreshIceServers(servers);
  }

  stopShare(): void {
    this.media?.stopShare();
  }

  /** Without the peer mesh there is nobody to share with. */
  async startShare(settings?: ShareChoice): Promise<void> {
    if (!this.media) throw new Error(SCREEN_CAPTURE_UNAVAILABLE);
    await this.media.startShare(settings);
  }

  setScreenWatching(peerId: string, watch: boolean): void {
    this.media?.setScreenWatching(peerId, watch);
  }

  getShareSurface(): string {
    return this.media ? this.media.getShareSurface() : 'unknown';
  }

  /** The peer's stored listening volume; 1 when none is stored. */
  peerVolume(peerId: string): number {
    return this.volumes.get(peerId) ?? 1;
  }

  setPeerVolume(peerId: string, volume: number): void {
    this.media?.setPeerVolume(peerId, volume);
  }

  microphoneLevel(): number | null {
    return this.media ? this.media.microphoneLevel() : null;
  }

  pushToTalk(pressed: boolean): void {
    this.media?.pushToTalk(pressed);
  }

  /** Without the peer mesh there is nothing to reconfigure. */
  async configureAudio(settings: AudioSettings): Promise<void> {
    await this.media?.configureAudio(settings);
  }

  /** The settings in force in the peer mesh; null without it. */
  audioSettings(): AudioSettings | null {
    return this.media ? this.media.audioSettings() : null;
  }

  /** Without the peer mesh the session holds no peer, so no channel is open. */
  channel(peerId: string): RTCDataChannel {
    if (!this.media) throw new Error(CHANNEL_NOT_OPEN);
    return this.media.channel(peerId);
  }

  /** Without the peer mesh the session holds no peer, so no channel is open. */
  sendData(peerId: string, message: PeerMessage): void {
    if (!this.media) throw new Error(CHANNEL_NOT_OPEN);
    this.media.sendData(peerId, message);
  }
}
