// The page side of the remote-control benchmark, bundled by bench/remote-control.bench.mjs and
// evaluated in a viewer page (Chromium) and a sharer page (the host). They talk over one data
// channel through the client's own channel code and control handlers: the viewer asks, the
// sharer grants, then pointer moves over the viewer's video travel as control input to the
// host's `control_input`, and plain messages travel the same channel for comparison. Each side
// stamps with `performance.timeOrigin + performance.now()`, which one machine shares.
import { PeerChannels, CHANNEL_LABEL } from '../web/calls/mesh/peerChannel';
import type { MeshPeer } from '../web/calls/mesh/peerState';
import { attachMedia, mediaOf, type MediaSession } from '../web/calls/media';
import { CONTROL_REQUEST_SENT, remoteHelp } from '../web/screen/control/controlActions';
import { handleControlEvent } from '../web/screen/control/controlEvents';
import { controlRoute } from '../web/screen/control/controlRoute';
import { registerSubsystem, runEventHandlers } from '../web/core/registry';
import type { PeerMessage } from '../web/core/channelRoute';
import type { RealtimeSession } from '../web/core/session';
import { appStore, patchSlice } from '../web/core/store';
import { controlSubsystem } from '../web/screen/control';
import { screenSlice } from '../web/screen/screenSlice';
import { filesSlice } from '../web/calls/files/filesSlice';
import { grantControl } from '../web/screen/control/granting';
import { handleRemotePointerMove, MOVE_GAP_MS, remoteVideoRef } from '../web/screen/control/remoteInput';
import { answeredInputs } from './stamped-host';
import { gathered } from './rtc-signalling';

const PING = 'bench.ping';
const VIEWER = 'viewer';
const SHARER = 'sharer';

const stamp = () => performance.timeOrigin + performance.now();
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let pc: RTCPeerConnection | null = null;
let channels: PeerChannels | null = null;
let opened: Promise<RTCDataChannel> | null = null;
const pingArrivals: number[] = [];

/** The client's channel code on `channel`, its control events into remote control's handlers. */
function attach(peer: string, channel: RTCDataChannel): void {
  const peers = new Map([[peer, {} as MeshPeer]]);
  const session = { emit: runEventHandlers } as unknown as RealtimeSession;
  channels = new PeerChannels(session, peers, [controlRoute(handleControlEvent)()]);
  channels.attach(peer, channel);
  opened = new Promise((resolve) => {
    if (channel.readyState === 'open') resolve(channel);
    else channel.addEventListener('open', () => resolve(channel));
  });
}

/** The page's session, whose media sends on the channel above. */
function useSession(): void {
  registerSubsystem({ name: 'media', entries: { media: { mediaOf } } });
  const sendData = (peer: string, message: PeerMessage) => channels!.send(peer, message);
  const session = { attachPeers: () => undefined } as unknown as RealtimeSession;
  attachMedia(session, { sendData } as MediaSession);
  patchSlice('link', { session });
}

/** The viewer: its video plays a canvas picture of the sharer's screen size. */
async function viewer(width: number, height: number): Promise<RTCSessionDescriptionInit> {
  registerSubsystem(controlSubsystem);
  // The shown screen is the screen subsystem's state, the peer shown first the files' chosen recipient.
  registerSubsystem({ name: 'screen-state', slices: [screenSlice, filesSlice] });
  const canvas = document.createElement('canvas');
  Object.assign(canvas, { width, height });
  const context = canvas.getContext('2d')!;
  const paint = () => { context.fillStyle = `hsl(${Date.now() % 360} 50% 50%)`; context.fillRect(0, 0, width, height); };
  paint();
  setInterval(paint, 100);
  const stream = canvas.captureStream(10);
  const video = document.createElement('video');
  Object.assign(video, { muted: true, autoplay: true, srcObject: stream });
  video.style.cssText = `display:block;width:${width / 2}px;height:${height / 2}px`;
  document.body.append(video);
  await new Promise((resolve) => video.addEventListener('loadedmetadata', resolve, { once: true }));
  remoteVideoRef.current = video;
  patchSlice('screen', { screenStreams: new Map([[SHARER, stream]]) });
  patchSlice('files', { selectedPeer: SHARER });
  pc = new RTCPeerConnection();
  attach(SHARER, pc.createDataChannel(CHANNEL_LABEL, { ordered: true }));
  useSession();
  await pc.setLocalDescription(await pc.createOffer());
  return gathered(pc);
}

/** The sharer: shares its whole monitor inside the host. */
async function sharer(remote: RTCSessionDescriptionInit): Promise<RTCSessionDescriptionInit> {
  registerSubsystem(controlSubsystem);
  // The own share of a whole monitor is the screen subsystem's.
  registerSubsystem({ name: 'screen-state', slices: [screenSlice], entries: { screen: { shareSurface: () => 'monitor' } } });
  patchSlice('host', { shell: true, platform: 'linux' });
  patchSlice('screen', { sharing: true });
  pc = new RTCPeerConnection();
  pc.addEventListener('datachannel', (event) => {
    attach(VIEWER, event.channel);
    event.channel.addEventListener('message', (message: MessageEvent) => {
      if (typeof message.data === 'string' && message.data.includes(PING)) pingArrivals.push(stamp());
    });
  });
  useSession();
  await pc.setRemoteDescription(remote);
  await pc.setLocalDescription(await pc.createAnswer());
  return gathered(pc);
}

async function complete(remote: RTCSessionDescriptionInit): Promise<void> {
  await pc!.setRemoteDescription(remote);
  await opened;
}

/** The viewer asks for control through the conversation's help button's action. */
async function ask(): Promise<void> {
  await opened;
  remoteHelp(SHARER);
  const notice = appStore.getState().notice.toast;
  if (notice !== CONTROL_REQUEST_SENT) throw new Error(notice);
}

/** The sharer presses "Разрешить управление" once the request has arrived. */
async function grant(): Promise<void> {
  while (appStore.getState().control.controlRequest !== VIEWER) await sleep(10);
  await grantControl();
  if (!appStore.getState().control.grantedControl) throw new Error(appStore.getState().notice.toast);
}

async function granted(): Promise<void> {
  while (appStore.getState().control.controllingLink?.peer !== SHARER) await sleep(10);
}

/**
 * The viewer sends `rounds` pairs: a plain message, then a pointer move over the video, each
 * after more than the move throttle. Answers the send stamps of both.
 */
async function run(rounds: number): Promise<{ pings: number[]; moves: number[] }> {
  const channel = await opened!;
  const video = remoteVideoRef.current!;
  const rect = video.getBoundingClientRect();
  const pings: number[] = [];
  const moves: number[] = [];
  video.addEventListener('mousemove', (event) => {
    moves.push(stamp());
    handleRemotePointerMove(event as never);
  });
  for (let i = 0; i < rounds; i += 1) {
    await sleep(MOVE_GAP_MS + 10);
    pings.push(stamp());
    channel.send(JSON.stringify({ kind: PING, round: i }));
    await sleep(MOVE_GAP_MS + 10);
    const fraction = ((i * 37) % 100) / 100;
    video.dispatchEvent(new MouseEvent('mousemove', {
      clientX: rect.left + 1 + fraction * (rect.width - 2), clientY: rect.top + 1 + (1 - fraction) * (rect.height - 2),
    }));
  }
  await sleep(200);
  return { pings, moves };
}

/** The sharer's arrival stamps of the plain messages and answer stamps of the inputs. */
function arrivals(): { pings: number[]; asked: number[]; inputs: number[]; refused: number } {
  return { pings: pingArrivals, asked: answeredInputs.asked, inputs: answeredInputs.times, refused: answeredInputs.refused };
}

const controlBench = { viewer, sharer, complete, ask, grant, granted, run, arrivals };
declare global {
  interface Window { controlBench: typeof controlBench }
}
window.controlBench = controlBench;
