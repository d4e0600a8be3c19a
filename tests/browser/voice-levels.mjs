// @ts-check
// What a page hears from its peers: every received audio track measured in the page itself.

// Silence reads 0; the fake microphone's beep reads far above this.
export const HEARD_RMS = 0.005;
// Long enough to take in several of the fake microphone's beeps.
export const LISTEN_MS = 2_500;

/**
 * Runs in a page, before its scripts or before the connections to measure: each received audio
 * track goes through an analyser, window.loudest(ms) answers the loudest level heard from any
 * peer during the next `ms`, window.levelTrace(ms) the level every 20 ms of the next `ms` as
 * [Date.now(), level] pairs, window.heardLevel keeps the loudest level heard since this ran, and
 * window.sendsVoice() tells whether a connected connection sends a live microphone track.
 */
export function measureReceivedVoices() {
  let current = 0;
  window.heardLevel = 0;
  window.receivedVoices = 0;
  const connections = [];
  window.sendsVoice = () => connections.some((pc) => pc.connectionState === 'connected'
    && pc.getSenders().some((sender) => sender.track?.kind === 'audio' && sender.track.readyState === 'live'));
  window.loudest = (ms) => new Promise((resolve) => {
    let top = 0;
    const sample = setInterval(() => { top = Math.max(top, current); }, 20);
    setTimeout(() => { clearInterval(sample); resolve(top); }, ms);
  });
  window.levelTrace = (ms) => new Promise((resolve) => {
    const trace = [];
    const sample = setInterval(() => { trace.push([Date.now(), current]); }, 20);
    setTimeout(() => { clearInterval(sample); resolve(trace); }, ms);
  });
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    constructor(...args) {
      super(...args);
      connections.push(this);
      this.addEventListener('track', ({ track }) => {
        if (track.kind !== 'audio') return;
        window.receivedVoices += 1;
        const context = new AudioContext();
        const analyser = context.createAnalyser();
        context.createMediaStreamSource(new MediaStream([track])).connect(analyser);
        const samples = new Float32Array(2048);
        setInterval(() => {
          analyser.getFloatTimeDomainData(samples);
          let power = 0;
          for (const value of samples) power += value * value;
          current = Math.sqrt(power / samples.length);
          window.heardLevel = Math.max(window.heardLevel, current);
        }, 20);
      });
    }
  };
}

/** The loudest level the page hears during the next `ms`. */
export const loudest = (page, ms = LISTEN_MS) => page.evaluate((time) => window.loudest(time), ms);

/**
 * The level the page hears every 20 ms of the next `ms`, as [Date.now(), level] pairs.
 * @returns {Promise<[number, number][]>}
 */
export const levelTrace = (page, ms) => page.evaluate((time) => window.levelTrace(time), ms);

/**
 * The loudest level of each `sliceMs` of the trace from `from` to `to` (Date.now() times).
 * @param {[number, number][]} trace
 */
export function slicePeaks(trace, from, to, sliceMs = 200) {
  const peaks = [];
  for (let start = from; start + sliceMs <= to; start += sliceMs) {
    peaks.push(Math.max(0, ...trace.filter(([t]) => t >= start && t < start + sliceMs).map(([, level]) => level)));
  }
  return peaks;
}

/** Whether the page hears a peer during one of `tries` listens. */
export async function hearsWithin(page, tries) {
  for (let i = 0; i < tries; i += 1) if (await loudest(page) > HEARD_RMS) return true;
  return false;
}
