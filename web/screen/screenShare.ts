// The session's side of sharing a screen: the capture as one video track, which peer
// connections carry it (each viewer says whether it wants it), the caps on its senders, the
// cancelling of a start that lost its reason, and the screen events of the peers' tracks. Its
// route carries the "screen." messages and the video tracks on the session's peer mesh.
import { anyFields, type ChannelRoute, type PeerLink, type PeerMessage, type PeerMessageGuards } from '../core/channelRoute';
import type { MemberBudget } from '../core/memberBudget';
import type { ScreenEvent } from './screenSlice';
import { defaultShareSettings, loadShareSettings, NEED_CALL, SCREEN_CAPTURE_UNAVAILABLE, type ShareSettings } from './shareSettings';
import { screenCaps, shareConstraints, shareSurface } from './screenCaps';
import { tellScreenWish, type ScreenWishes } from './screenWishes';
import { ScreenAnnouncements } from './screenAnnouncements';

declare module '../core/channelRoute' {
  interface PeerMessages {
    /** Only `true` announces a screen. */
    'screen.available': { available?: unknown };
    /** Only `true` asks for the screen. */
    'screen.watch': { active?: unknown };
  }
}

export const SHARE_START_STALE = 'Звонок завершён во время выбора экрана';
/** The member's budget step that gives it the screen again. */
const WATCH_STEP = 'screen.watch';

type ScreenKind = 'screen.available' | 'screen.watch';

const screenGuards: PeerMessageGuards<ScreenKind> = { 'screen.available': anyFields, 'screen.watch': anyFields };

/** What the share reads on a peer: its connection and its channel. */
export type SharePeer = PeerLink;

/** The session as the share reads and writes it. */
export interface ShareLink {
  readonly roomId: string;
  readonly closed: boolean;
  /** The share began or ended; the session tells the status from it and its link. */
  setSharing(sharing: boolean): void;
  /** The screen's events, to the screen's handlers. */
  tell(event: ScreenEvent): void;
  sendData(peerId: string, message: PeerMessage): void;
  /** What each member's announcements and wishes may cost the page. */
  readonly budget: MemberBudget;
}

function senderOf(connection: RTCPeerConnection, track: MediaStreamTrack): RTCRtpSender | undefined {
  return connection.getSenders().find((sender) => sender.track === track);
}

export class ScreenShare {
  /** The captured screen while a share runs. */
  track: MediaStreamTrack | null = null;
  shareGeneration = 0;
  shareAbort: AbortController | null = null;
  stopNativeShare: (() => void) | null = null;
  /** The running share's choice; each start sets it before any sender exists. */
  shareSettings: ShareSettings = defaultShareSettings();
  /** One stream per received track, so a reused transceiver shows the same stream again. */
  private readonly received = new WeakMap<MediaStreamTrack, MediaStream>();
  /** Connections whose peer said it does not want the screen; a new connection starts out wanted. */
  private readonly declined = new WeakSet<RTCPeerConnection>();
  private readonly announcements: ScreenAnnouncements;

  constructor(
    private readonly session: ShareLink,
    private readonly peers: ReadonlyMap<string, SharePeer>,
    private readonly android: boolean,
    /** The user's last wish per peer; outlives the peer connections. */
    readonly watchPreferences: ScreenWishes = new Map(),
  ) {
    this.announcements = new ScreenAnnouncements(
      (peerId, available) => this.tell({ type: 'screen.available', peerId, available }),
      (peerId) => !this.session.closed && this.peers.has(peerId),
      session.budget,
    );
  }

  private readonly onTrackEnded = () => this.stopShare();

  /**
   * The route of the peers' "screen." messages, their greeting and a dropped peer's screen, and
   * of the video tracks: the peers' screens in, the own screen out on every new connection.
   */
  readonly route: ChannelRoute<ScreenKind> = {
    guards: screenGuards,
    receive: (from, message) => {
      if (message.kind === 'screen.available') this.announcements.heard(from, message.available === true);
      else this.handleScreenWatch(from, message.active);
    },
    greeting: (peerId) => this.channelGreeting(peerId),
    peerDropped: (peerId) => this.peerDropped(peerId),
    tracks: {
      kind: 'video',
      receive: (peerId, track) => this.receiveScreen(peerId, track),
      connectionAdded: (peerId) => this.addScreenToNewPeer(peerId),
      connectionSettled: (connection) => this.recapScreen(connection),
      close: () => this.stopShare(),
    },
  };

  private tell(event: ScreenEvent): void {
    this.session.tell(event);
  }

  /** Whether the peer wants this side's screen: true until its "screen.watch" says otherwise. */
  watchingScreen(peerId: string): boolean {
    const peer = this.peers.get(peerId);
    return peer !== undefined && !this.declined.has(peer.pc);
  }

  /** Starts a share, or does nothing while one runs; raises a failed or stale start. */
  async startShare(settings: ShareSettings = loadShareSettings()): Promise<void> {
    const session = this.session;
    if (this.track) return;
    const generation = ++this.shareGeneration;
    const abort = new AbortController();
    this.shareAbort = abort;
    const roomId = session.roomId;
    if (roomId === '') throw new Error(NEED_CALL);
    let stream: MediaStream;
    let stopNative: (() => void) | null = null;
    if (this.android) {
      // Only the Android host takes this path, so its code is a chunk of its own.
      const { startAndroidScreenCapture } = await import('./androidCapture');
      ({ stream, stop: stopNative } = await startAndroidScreenCapture(settings, () => this.stopShare(), abort.signal));
    } else {
      if (typeof navigator.mediaDevices?.getDisplayMedia !== 'function') throw new Error(SCREEN_CAPTURE_UNAVAILABLE);
      stream = await navigator.mediaDevices.getDisplayMedia(shareConstraints(settings));
    }
    const [track] = stream.getVideoTracks();
    if (!track || session.closed || session.roomId !== roomId || this.shareGeneration !== generation) {
      stopNative?.();
      for (const captured of stream.getTracks()) captured.stop();
      throw new Error(SHARE_START_STALE);
    }
    this.stopNativeShare = stopNative;
    this.shareSettings = settings;
    this.track = track;
    // Sharp text before smooth motion.
    track.contentHint = 'detail';
    track.addEventListener('ended', this.onTrackEnded);
    for (const peer of this.peers.values()) if (!this.declined.has(peer.pc)) this.sendScreen(peer, stream);
    this.announceScreen(true);
    this.session.setSharing(true);
  }

  /** Ends the share or makes a pending start stale; never raises. */
  stopShare(): void {
    this.shareGeneration += 1;
    this.shareAbort?.abort();
    this.shareAbort = null;
    this.stopNativeShare?.();
    this.stopNativeShare = null;
    const track = this.track;
    if (!track) return;
    this.track = null;
    for (const { pc } of this.peers.values()) {
      const sender = senderOf(pc, track);
      if (sender) pc.removeTrack(sender);
    }
    track.removeEventListener('ended', this.onTrackEnded);
    track.stop();
    this.announceScreen(false);
    this.tell({ type: 'share.ended' });
    this.session.setSharing(false);
  }

  /**
   * Puts the screen on a peer's connection. A video transceiver left idle by an earlier removal
   * is taken again, so watching again adds no m-line and the viewer's track simply unmutes.
   */
  private sendScreen(peer: SharePeer, stream: MediaStream): void {
    const track = this.track;
    if (!track) return;
    const idle = peer.pc.getTransceivers()
      .find((transceiver) => transceiver.receiver.track.kind === 'video' && !transceiver.sender.track && transceiver.direction !== 'stopped');
    if (!idle) {
      void this.limitScreenSender(peer.pc.addTrack(track, stream));
      return;
    }
    idle.direction = 'sendrecv';
    idle.sender.setStreams(stream);
    idle.sender.replaceTrack(track).then(() => this.limitScreenSender(idle.sender), () => undefined);
  }

  /** Caps one sender by the share's height and rate; a sender not negotiated yet has no encodings. */
  async limitScreenSender(sender: RTCRtpSender): Promise<void> {
    try {
      const parameters = sender.getParameters();
      if (!parameters.encodings?.length) return;
      const { maxBitrate, maxFramerate } = screenCaps(this.shareSettings);
      for (const encoding of parameters.encodings) Object.assign(encoding, { maxBitrate, maxFramerate });
      await sender.setParameters(parameters);
    } catch {
      // The sender then runs uncapped.
    }
  }

  /**
   * Caps the connection's screen sender again. Called when it becomes "connected" and when its
   * negotiation is back at "stable": a sender added to a connected connection gets its
   * encodings only from that negotiation.
   */
  recapScreen(connection: RTCPeerConnection): void {
    const track = this.track;
    const sender = track && senderOf(connection, track);
    if (sender) void this.limitScreenSender(sender);
  }

  /** A connection made while sharing gets the screen at once, in a stream of its own. */
  addScreenToNewPeer(peerId: string): void {
    const track = this.track;
    const peer = this.peers.get(peerId);
    if (track && peer && this.watchingScreen(peerId)) this.sendScreen(peer, new MediaStream([track]));
  }

  announceScreen(available: boolean): void {
    const text = JSON.stringify({ kind: 'screen.available', available });
    for (const { dc } of this.peers.values()) if (dc?.readyState === 'open') dc.send(text);
  }

  /** The two messages a channel sends when it opens. */
  channelGreeting(peerId: string): PeerMessage[] {
    return [
      { kind: 'screen.available', available: this.track !== null },
      { kind: 'screen.watch', active: this.watchPreferences.get(peerId) !== false },
    ];
  }

  /**
   * A peer's "screen.watch": adds or takes away the screen on that one connection. Taking it away
   * is at once; asking for it again takes one of the member's tokens, else waits for the next.
   */
  handleScreenWatch(peerId: string, active: unknown): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    if (active !== true) {
      this.session.budget.drop(peerId, WATCH_STEP);
      this.applyWatch(peer, false);
    } else if (this.declined.has(peer.pc)) {
      this.session.budget.whenAllowed(peerId, WATCH_STEP, () => {
        if (this.peers.get(peerId) === peer) this.applyWatch(peer, true);
      });
    }
  }

  private applyWatch(peer: SharePeer, watching: boolean): void {
    if (watching) this.declined.delete(peer.pc);
    else this.declined.add(peer.pc);
    const track = this.track;
    if (!track) return;
    const sender = senderOf(peer.pc, track);
    if (!watching && sender) peer.pc.removeTrack(sender);
    else if (watching && !sender) this.sendScreen(peer, new MediaStream([track]));
  }

  setScreenWatching(peerId: string, watch: boolean): void {
    tellScreenWish(this.watchPreferences, this.session, peerId, watch);
  }

  getShareSurface(): string {
    return shareSurface(this.track);
  }

  /** Every video track a peer sends is its screen; a mute or the end takes the picture away. */
  receiveScreen(peerId: string, track: MediaStreamTrack): void {
    this.announcements.known(peerId, true);
    const known = this.received.get(track);
    const stream = known ?? new MediaStream([track]);
    const show = () => {
      if (this.watchPreferences.get(peerId) !== false) this.tell({ type: 'screen', peerId, stream });
    };
    show();
    // A reused transceiver brings the same track again; its listeners are already there.
    if (known) return;
    this.received.set(track, stream);
    const hide = () => this.tell({ type: 'screen', peerId, stream: null });
    track.addEventListener('mute', hide);
    track.addEventListener('ended', hide);
    track.addEventListener('unmute', show);
  }

  peerDropped(peerId: string): void {
    this.announcements.known(peerId, false);
    this.tell({ type: 'screen', peerId, stream: null });
  }
}
