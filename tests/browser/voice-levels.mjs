// @ts-check
// What a page hears from its peers: every received audio track measured in the page itself.

// Silence reads 0; the fake microphone's beep reads far above this.
export const HEARD_RMS = 0.005;
// Long enough to take in several of the fake microphone's beeps.
export const LISTEN_MS = 2_500;

/**
 * Runs in a page, before its scripts or before the connections to measure: each received audio
 * track goes through an analyser, window.loudest(ms) answers the loudest level heard from any
 * peer during the next `ms`, window.heardLevel keeps the loudest level heard since this ran, and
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

/** Whether the page hears a peer during one of `tries` listens. */
export async function hearsWithin(page, tries) {
  for (let i = 0; i < tries; i += 1) if (await loudest(page) > HEARD_RMS) return true;
  return false;
}
