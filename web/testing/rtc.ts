// A scripted stand-in for the WebRTC objects jsdom lacks. The connection keeps the signalling
// states of the standard (including the implicit rollback of a remote offer over the own one),
// and a test can make any of its operations fail or wait.
import { vi } from 'vitest';
import { FakeStream, FakeTrack } from './media';

export class FakeSender {
  streams: unknown[] = [];
  replaceFailure: Error | null = null;
  replaced: (FakeTrack | null)[] = [];
  /** As in Chromium 102, a sender has encodings only once its connection negotiated it. */
  negotiated = false;
  written: RTCRtpSendParameters[] = [];
  constructor(public track: FakeTrack | null) {}
  getParameters() { return { encodings: this.negotiated ? [{ active: true }] : [] } as unknown as RTCRtpSendParameters; }
  async setParameters(parameters: RTCRtpSendParameters) { this.written.push(parameters); }
  async replaceTrack(track: FakeTrack | null) {
    await Promise.resolve();
    if (this.replaceFailure) throw this.replaceFailure;
    this.replaced.push(track);
    this.track = track;
  }
  setStreams(...streams: unknown[]) { this.streams = streams; }
}

export class FakeTransceiver {
  currentDirection: RTCRtpTransceiverDirection | null = null;
  readonly sender: FakeSender;
  readonly receiver: { track: FakeTrack };
  private shown: RTCRtpTransceiverDirection = 'sendrecv';
  constructor(kind: 'audio' | 'video', track: FakeTrack | null, private readonly changed: () => void) {
    this.sender = new FakeSender(track);
    this.receiver = { track: new FakeTrack(kind) };
  }
  get direction() { return this.shown; }
  set direction(direction: RTCRtpTransceiverDirection) {
    if (direction !== this.shown) this.changed();
    this.shown = direction;
  }
}

export class FakeChannel extends EventTarget {
  readyState: RTCDataChannelState = 'connecting';
  binaryType = 'blob';
  bufferedAmount = 0;
  bufferedAmountLowThreshold = 0;
  sent: (string | ArrayBuffer)[] = [];
  constructor(readonly label: string, readonly options: RTCDataChannelInit = {}) {
    super();
  }
  send(data: string | ArrayBuffer) {
    if (this.readyState !== 'open') throw new Error('InvalidStateError');
    this.sent.push(data);
  }
  /** The text frames sent, parsed. */
  sentMessages(): unknown[] {
    return this.sent.filter((frame) => typeof frame === 'string').map((text) => JSON.parse(text));
  }
  /** The byte lengths of the binary frames sent. */
  sentChunks(): number[] {
    return this.sent.filter((frame) => typeof frame !== 'string').map((frame) => frame.byteLength);
  }
  /** A platform event with no data, such as "bufferedamountlow". */
  fire(type: string) { this.dispatchEvent(new Event(type)); }
  open() {
    this.readyState = 'open';
    this.dispatchEvent(new Event('open'));
  }
  close() {
    if (this.readyState === 'closed') return;
    this.readyState = 'closed';
    this.dispatchEvent(new Event('close'));
  }
  receive(data: unknown) { this.dispatchEvent(new MessageEvent('message', { data })); }
}

type Operation = 'setLocalDescription' | 'setRemoteDescription' | 'addIceCandidate';

/** A promise with its resolve, for holding an operation until the test lets it go. */
export function gate(): { promise: Promise<void>; open: () => void } {
  let open: () => void = () => undefined;
  const promise = new Promise<void>((resolve) => { open = resolve; });
  return { promise, open };
}

export class FakePeerConnection {
  static all: FakePeerConnection[] = [];
  private state: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'new';
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  transceivers: FakeTransceiver[] = [];
  channels: FakeChannel[] = [];
  candidates: RTCIceCandidateInit[] = [];
  /** What happened, in order: descriptions applied, rollbacks, candidates added. */
  log: string[] = [];
  restarts = 0;
  negotiations = 0;
  closed = false;
  refuseConfiguration = false;
  failures: Partial<Record<Operation, Error>> = {};
  holds: Partial<Record<Operation, Promise<void>>> = {};
  onicecandidate: ((event: { candidate: { toJSON(): RTCIceCandidateInit } | null }) => void) | null = null;
  onconnectionstatechange: (() => void) | null = null;
  onnegotiationneeded: (() => void) | null = null;
  ondatachannel: ((event: { channel: FakeChannel }) => void) | null = null;
  ontrack: ((event: { track: FakeTrack }) => void) | null = null;
  onsignalingstatechange: (() => void) | null = null;
  private offers = 0;

  get signalingState() { return this.state; }
  /** A return to "stable" ends a negotiation: every sender then has its encodings. */
  set signalingState(state: RTCSignalingState) {
    if (state === this.state) return;
    this.state = state;
    if (state === 'stable') for (const { sender } of this.transceivers) sender.negotiated = true;
    this.onsignalingstatechange?.();
  }

  constructor(public configuration: RTCConfiguration) {
    FakePeerConnection.all.push(this);
  }

  private async step(operation: Operation) {
    await this.holds[operation];
    await Promise.resolve();
    const failure = this.failures[operation];
    if (failure) throw failure;
  }

  async setLocalDescription() {
    await this.step('setLocalDescription');
    if (this.signalingState === 'have-remote-offer') {
      this.localDescription = { type: 'answer', sdp: `answer ${this.offers}` };
      this.signalingState = 'stable';
    } else {
      this.offers += 1;
      this.localDescription = { type: 'offer', sdp: `offer ${this.offers}` };
      this.signalingState = 'have-local-offer';
    }
    this.log.push(`local ${this.localDescription.type}`);
  }

  async setRemoteDescription(description: RTCSessionDescriptionInit) {
    await this.step('setRemoteDescription');
    if (description.type === 'offer') {
      if (this.signalingState === 'have-local-offer') this.log.push('rollback');
      this.signalingState = 'have-remote-offer';
    } else {
      if (this.signalingState !== 'have-local-offer') throw new DOMException('no offer to answer', 'InvalidStateError');
      this.signalingState = 'stable';
    }
    this.remoteDescription = description;
    this.log.push(`remote ${description.type}`);
  }

  async addIceCandidate(candidate: RTCIceCandidateInit) {
    await this.step('addIceCandidate');
    this.candidates.push(candidate);
    this.log.push(`candidate ${candidate.candidate}`);
  }

  private needsNegotiation = () => { this.negotiations += 1; };

  addTrack(track: FakeTrack, ...streams: unknown[]) {
    const transceiver = new FakeTransceiver(track.kind, track, this.needsNegotiation);
    transceiver.sender.setStreams(...streams);
    this.transceivers.push(transceiver);
    this.needsNegotiation();
    return transceiver.sender;
  }

  removeTrack(sender: FakeSender) {
    const transceiver = this.transceivers.find((candidate) => candidate.sender === sender);
    if (!transceiver) return;
    sender.track = null;
    transceiver.direction = 'recvonly';
  }

  getSenders() { return this.transceivers.map((transceiver) => transceiver.sender); }
  getTransceivers() { return this.transceivers; }

  createDataChannel(label: string, options: RTCDataChannelInit) {
    const channel = new FakeChannel(label, options);
    this.channels.push(channel);
    return channel;
  }

  restartIce() { this.restarts += 1; }
  getConfiguration() { return this.configuration; }
  setConfiguration(configuration: RTCConfiguration) {
    if (this.refuseConfiguration) throw new Error('refused');
    this.configuration = configuration;
  }
  close() {
    this.closed = true;
    this.signalingState = 'closed';
  }

  /** The platform's events, driven by the test. */
  changeState(state: RTCPeerConnectionState) {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
  receiveTrack(track: FakeTrack) { this.ontrack?.({ track }); }
  gather(candidate: string | null) {
    this.onicecandidate?.({ candidate: candidate === null ? null : { toJSON: () => ({ candidate, sdpMid: '0' }) } });
  }
}

/** Puts the stand-ins where the code under test looks for them; answers the undo. */
export function installFakeRtc(): () => void {
  FakePeerConnection.all = [];
  vi.stubGlobal('RTCPeerConnection', FakePeerConnection);
  vi.stubGlobal('MediaStream', FakeStream);
  const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
  return () => {
    vi.unstubAllGlobals();
    play.mockRestore();
    pause.mockRestore();
  };
}
