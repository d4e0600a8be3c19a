// @ts-check
// What a page hears from its peers: every received audio track measured in the page itself.

// Silence reads 0; the fake microphone's beep reads far above this.
export const HEARD_RMS = 0.005;
// Long enough to take in several of the fake microphone's beeps.
export const LISTEN_MS = 2_500;

/**
 * Runs in a page, before its scripts or before the connections to measure: each received audio
 * track goes through an analyser, window.loudest(ms) answers the loudest level heard from any
 * peer during the next `ms`, window.levelsSince(from) the level of every 20 ms of sound heard
 * since the Date.now() time `from` as [Date.now(), level] pairs, window.heardLevel keeps the loudest level heard since this
 * ran, and window.sendsVoice() tells whether a connected connection sends a live microphone track.
 * After window.watchConcealment(), window.concealedSince(from) answers every 100 ms since `from`
 * how many samples of received sound the page had made up for so far, silence not counted
 * ([Date.now(), samples]): sound that did not come in time on the way.
 * The levels are taken from the analyser's history of the last two seconds of sound, not from
 * what it holds when a timer fires: a page whose timers stall (a busy machine) loses no sound.
 */
export function measureReceivedVoices() {
  const RATE = 16_000;
  const CHUNK = RATE / 50;
  /** @type {[number, number][]} */
  const heard = [];
  /** @type {(() => void)[]} */
  const polls = [];
  window.heardLevel = 0;
  window.receivedVoices = 0;
  const connections = [];
  window.sendsVoice = () => connections.some((pc) => pc.connectionState === 'connected'
    && pc.getSenders().some((sender) => sender.track?.kind === 'audio' && sender.track.readyState === 'live'));
  /** The levels heard from now for `ms`, in time order, once that time has passed. */
  const during = (ms) => new Promise((resolve) => {
    const from = Date.now();
    setTimeout(() => {
      for (const poll of polls) poll();
      resolve(heard.filter(([t]) => t >= from && t < from + ms).sort(([a], [b]) => a - b));
    }, ms);
  });
  window.loudest = (ms) => during(ms).then((levels) => Math.max(0, ...levels.map(([, level]) => level)));
  window.levelsSince = (from) => {
    for (const poll of polls) poll();
    return heard.filter(([t]) => t >= from).sort(([a], [b]) => a - b);
  };
  /** @type {[number, number][]} */
  const concealed = [];
  let watching = false;
  window.watchConcealment = () => {
    if (watching) return;
    watching = true;
    const look = async () => {
      let total = 0;
      for (const pc of connections) {
        (await pc.getStats()).forEach((report) => {
          if (report.type === 'inbound-rtp' && report.kind === 'audio') {
            total += (report.concealedSamples ?? 0) - (report.silentConcealedSamples ?? 0);
          }
        });
      }
      concealed.push([Date.now(), total]);
      if (concealed.length > 1_200) concealed.splice(0, concealed.length - 1_200);
      setTimeout(look, 100);
    };
    void look();
  };
  window.concealedSince = (from) => concealed.filter(([t]) => t >= from);
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    constructor(...args) {
      super(...args);
      connections.push(this);
      this.addEventListener('track', ({ track }) => {
        if (track.kind !== 'audio') return;
        window.receivedVoices += 1;
        const context = new AudioContext({ sampleRate: RATE });
        const analyser = context.createAnalyser();
        analyser.fftSize = 32_768;
        context.createMediaStreamSource(new MediaStream([track])).connect(analyser);
        const samples = new Float32Array(analyser.fftSize);
        let taken = context.currentTime;
        // The 20 ms pieces of sound that came since the last look, each at its own time.
        const poll = () => {
          const now = context.currentTime;
          const wall = Date.now();
          analyser.getFloatTimeDomainData(samples);
          const fresh = Math.min(samples.length, Math.floor(((now - taken) * RATE) / CHUNK) * CHUNK);
          for (let at = samples.length - fresh; at < samples.length; at += CHUNK) {
            let power = 0;
            for (let i = at; i < at + CHUNK; i += 1) power += (samples[i] ?? 0) ** 2;
            const level = Math.sqrt(power / CHUNK);
            heard.push([wall - ((samples.length - at - CHUNK) / RATE) * 1000, level]);
            window.heardLevel = Math.max(window.heardLevel, level);
          }
          taken += fresh / RATE;
          // A minute is more than any measure takes.
          if (heard.length > 6_000) heard.splice(0, heard.length - 6_000);
        };
        polls.push(poll);
        setInterval(poll, 20);
      });
    }
  };
}

/** The loudest level the page hears during the next `ms`. */
export const loudest = (page, ms = LISTEN_MS) => page.evaluate((time) => window.loudest(time), ms);

/**
 * The level the page heard in every 20 ms since the Date.now() time `from`, as [Date.now(), level]
 * pairs (two minutes back at the most).
 * @returns {Promise<[number, number][]>}
 */
export const levelsSince = (page, from) => page.evaluate((time) => window.levelsSince(time), from);

/**
 * Whether the page made up for missing sound between the Date.now() times `from` and `to`, by
 * the counts of window.concealedSince.
 * @param {[number, number][]} counts
 */
export function concealedBetween(counts, from, to) {
  const before = counts.filter(([t]) => t <= from).at(-1)?.[1];
  const after = counts.find(([t]) => t >= to)?.[1];
  return before !== undefined && after !== undefined && after > before;
}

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
