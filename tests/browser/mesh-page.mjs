// @ts-check
// A throw-away page that runs the real realtime session with the peer mesh, carrying the screen's
// route as the page's mesh does, against the development server, built with the web client's own Vite configuration (so the microphone's
// worklets are there) and served by that server, on its origin.
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { buildModulePage } from './module-page.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>mesh</title></head>
<body><script type="module">
import {
  PeerMesh, RealtimeSession, ScreenShare, absentText, attachMedia, audioSlice, defaultAudioSettings, memberBudgetOf, registerSubsystem,
} from './mesh.js';

// The audio settings in force, as the page's audio subsystem holds them: the output routing
// looks there for the chosen device's label.
registerSubsystem({ name: 'audio', slices: [audioSlice] });
window.absentText = absentText;

// Joins the room as the account behind the token; the session's events, the frames it hands on
// and the screen events of its share (a viewer's: the peers' screens) are kept in order.
window.startVoice = async (token, roomId) => {
  const response = await fetch('/api/bootstrap', { headers: { authorization: 'Bearer ' + token } });
  const bootstrap = await response.json();
  window.events = [];
  const keep = (report) => window.events.push(report);
  const session = new RealtimeSession(location.origin, token, bootstrap, keep, keep);
  const screenRoute = (made, mesh) => new ScreenShare({
    get roomId() { return made.roomId; },
    get closed() { return made.closed; },
    setSharing: (sharing) => made.setSharing(sharing),
    tell: keep,
    sendData: (peerId, message) => mesh.sendData(peerId, message),
    budget: memberBudgetOf(made),
  }, mesh.peers, false).route;
  const media = new PeerMesh(session, { ...defaultAudioSettings(), denoiser: 'off' }, { routes: [screenRoute] });
  attachMedia(session, media);
  session.joinRoom(roomId);
  session.connect();
  window.session = session;
  window.media = media;
};

// The loudest input each peer's levellers saw since the last reset, sampled every 50 ms.
window.heard = {};
setInterval(() => {
  const media = window.media;
  if (!media) return;
  const samples = new Float32Array(2048);
  for (const [peerId, peer] of media.peers) {
    for (const voice of peer.voices) {
      if (!voice.leveler || voice.track.readyState !== 'live') continue;
      voice.leveler.analyser.getFloatTimeDomainData(samples);
      let power = 0;
      for (const value of samples) power += value * value;
      window.heard[peerId] = Math.max(window.heard[peerId] ?? 0, Math.sqrt(power / samples.length));
    }
  }
}, 50);

// What a page holds for its peers: connections, transceivers, and the platform objects made.
window.census = () => {
  const peers = {};
  for (const [peerId, peer] of window.media.peers) {
    peers[peerId] = { state: peer.pc.connectionState, transceivers: peer.pc.getTransceivers().length, voices: peer.voices.length };
  }
  return { peers, elements: window.made.elements, contexts: window.made.contexts - window.made.closed };
};
</script></body></html>
`;

const entry = `
export { RealtimeSession } from ${JSON.stringify(join(repoRoot, 'web/core/session.ts'))};
export { audioSlice, defaultAudioSettings } from ${JSON.stringify(join(repoRoot, 'web/audio/audioSettings.ts'))};
export { absentText } from ${JSON.stringify(join(repoRoot, 'web/audio/deviceChoice.ts'))};
export { registerSubsystem } from ${JSON.stringify(join(repoRoot, 'web/core/registry.ts'))};
export { PeerMesh } from ${JSON.stringify(join(repoRoot, 'web/calls/mesh/peerMesh.ts'))};
export { attachMedia } from ${JSON.stringify(join(repoRoot, 'web/calls/media.ts'))};
export { ScreenShare } from ${JSON.stringify(join(repoRoot, 'web/screen/screenShare.ts'))};
export { memberBudgetOf } from ${JSON.stringify(join(repoRoot, 'web/core/memberBudget.ts'))};
`;

/**
 * Counts audio elements and live audio contexts from the page's first script on; the peer
 * mesh makes them, and a microphone turned off and on must not make more on the other side.
 */
export function countMedia() {
  window.made = { elements: 0, contexts: 0, closed: 0 };
  const PlainAudio = window.Audio;
  // Called with `new`, a function that returns an object answers that object.
  window.Audio = /** @type {typeof window.Audio} */ (/** @type {unknown} */ (function Audio(...args) {
    window.made.elements += 1;
    return new PlainAudio(...args);
  }));
  const PlainContext = window.AudioContext;
  window.AudioContext = class extends PlainContext {
    constructor(...args) {
      super(...args);
      window.made.contexts += 1;
    }
    /** @override */
    close() {
      if (this.state !== 'closed') window.made.closed += 1;
      return super.close();
    }
  };
}

/**
 * Taps what the page plays, from its first script on: everything connected to a context's own
 * output also feeds an analyser of that context, and the stream of every element that plays
 * (unmuted) is read, at the element's volume, by an analyser of a context of the tap's own.
 * window.loudestPlayed(ms) answers the loudest level heard during `ms` from a moment on, on the
 * default output and on each chosen one: { speakers, devices: { sinkId: level } }.
 */
export function tapOutputs() {
  const speakers = new Map();
  const speakerTap = (context) => {
    if (!speakers.has(context)) speakers.set(context, new AnalyserNode(context));
    return speakers.get(context);
  };
  const { connect, disconnect } = AudioNode.prototype;
  AudioNode.prototype.connect = /** @type {any} */ (/** @this {AudioNode} */ function tappedConnect(/** @type {any[]} */ ...args) {
    if (args[0] instanceof AudioDestinationNode) connect.call(this, speakerTap(this.context));
    return connect.apply(this, /** @type {any} */ (args));
  });
  AudioNode.prototype.disconnect = /** @type {any} */ (/** @this {AudioNode} */ function tappedDisconnect(/** @type {any[]} */ ...args) {
    if (args[0] instanceof AudioDestinationNode) /** @type {(node: AudioNode) => void} */ (disconnect).call(this, speakerTap(this.context));
    return disconnect.apply(this, /** @type {any} */ (args));
  });
  const elements = [];
  const PlainAudio = window.Audio;
  window.Audio = /** @type {typeof window.Audio} */ (/** @type {unknown} */ (function Audio(...args) {
    const element = new PlainAudio(...args);
    elements.push(element);
    return element;
  }));
  /** @type {AudioContext | null} */
  let own = null;
  const streamTaps = new Map();
  const streamTap = (stream) => {
    const context = own ??= new AudioContext();
    if (!streamTaps.has(stream)) {
      const analyser = new AnalyserNode(context);
      context.createMediaStreamSource(stream).connect(analyser);
      streamTaps.set(stream, analyser);
    }
    return streamTaps.get(stream);
  };
  const samples = new Float32Array(2048);
  const level = (analyser) => {
    analyser.getFloatTimeDomainData(samples);
    let power = 0;
    for (const value of samples) power += value * value;
    return Math.sqrt(power / samples.length);
  };
  // An analyser holds the last 2,048 samples: what played before a change is left out.
  const SETTLE_MS = 250;
  window.loudestPlayed = (ms) => new Promise((resolve) => setTimeout(() => {
    const top = { speakers: 0, devices: {} };
    const sample = setInterval(() => {
      for (const analyser of speakers.values()) top.speakers = Math.max(top.speakers, level(analyser));
      for (const element of elements) {
        if (element.paused || element.muted || !(element.srcObject instanceof MediaStream)) continue;
        const heard = level(streamTap(element.srcObject)) * element.volume;
        if (element.sinkId === '') top.speakers = Math.max(top.speakers, heard);
        else top.devices[element.sinkId] = Math.max(top.devices[element.sinkId] ?? 0, heard);
      }
    }, 20);
    setTimeout(() => { clearInterval(sample); resolve(top); }, ms);
  }, SETTLE_MS));
}

/** Builds the page into a folder and answers it; the caller removes it. */
export function buildMeshPage() {
  return buildModulePage({ name: 'mesh', source: entry, html: page });
}

export async function removeMeshPage(dir) {
  await rm(dir, { recursive: true, force: true });
}
