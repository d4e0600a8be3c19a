// @ts-check
// Voice CPU: the browser's CPU a page while pages sit in one voice room with their microphones
// on (the client's own session and peer mesh, 2 and 4 pages on the fake microphone), against two
// plain RTCPeerConnection pages that send the same fake microphone to each other and play what
// they receive, measured in the same run and the same browser. Goals: at most 1.3 of the floor a
// page with 2 pages; the cost per peer with 4 pages at most that with 2. It also shows where the
// CPU goes, by thread, and marks a window in which the browser used nearly all its cores (four
// pages on two cores do). Run: node bench/voice-cpu.bench.mjs (headless Chromium, no display
// needed).
import { readdirSync, readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { requestJson, repoRoot, startClientSite } from '../tests/browser/harness.mjs';
import { buildModulePage } from '../tests/browser/module-page.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const ROUNDS = 3;
const SETTLE_MS = 3_000;
const MEASURE_MS = 8_000;
const TICKS_PER_SECOND = 100;
const PASSWORD = 'password-123';

const html = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>voice cpu</title></head>
<body><script type="module">
import { PeerMesh, RealtimeSession, attachMedia, defaultAudioSettings, gathered, primeTones } from './voice.js';

window.startVoice = async (token, roomId) => {
  // As in the client, whose first press anywhere makes the tone context.
  primeTones();
  const response = await fetch('/api/bootstrap', { headers: { authorization: 'Bearer ' + token } });
  const session = new RealtimeSession(location.origin, token, await response.json(), () => undefined, () => undefined);
  const media = new PeerMesh(session, { ...defaultAudioSettings(), denoiser: 'off' });
  attachMedia(session, media);
  session.joinRoom(roomId);
  session.connect();
  window.session = session;
  window.media = media;
};

// Every peer connected and every peer's voice arriving through a leveller.
window.hearsAll = (count) => window.media.peers.size === count && [...window.media.peers.values()].every(
  (peer) => peer.pc.connectionState === 'connected'
    && peer.voices.some((voice) => voice.leveler && voice.track.readyState === 'live' && !voice.track.muted));

// The floor: one plain connection sending the fake microphone and playing what it receives.
window.plain = async () => {
  const pc = new RTCPeerConnection();
  const microphone = await navigator.mediaDevices.getUserMedia({ audio: true });
  pc.addTrack(microphone.getAudioTracks()[0], microphone);
  pc.addEventListener('track', (event) => {
    const element = new Audio();
    element.srcObject = new MediaStream([event.track]);
    element.play().catch(() => undefined);
  });
  window.pc = pc;
};
window.plainOffer = async () => {
  await window.plain();
  await window.pc.setLocalDescription(await window.pc.createOffer());
  return gathered(window.pc);
};
window.plainAnswer = async (offer) => {
  await window.plain();
  await window.pc.setRemoteDescription(offer);
  await window.pc.setLocalDescription(await window.pc.createAnswer());
  return gathered(window.pc);
};
window.plainComplete = (answer) => window.pc.setRemoteDescription(answer);
</script></body></html>
`;

const entry = `
export { RealtimeSession } from ${JSON.stringify(join(repoRoot, 'web/core/session.ts'))};
export { defaultAudioSettings } from ${JSON.stringify(join(repoRoot, 'web/audio/audioSettings.ts'))};
export { PeerMesh } from ${JSON.stringify(join(repoRoot, 'web/calls/mesh/peerMesh.ts'))};
export { attachMedia } from ${JSON.stringify(join(repoRoot, 'web/calls/media.ts'))};
export { gathered } from ${JSON.stringify(join(repoRoot, 'bench/rtc-signalling.ts'))};
export { primeTones } from ${JSON.stringify(join(repoRoot, 'web/audio/tones.ts'))};
`;

// Where the CPU goes, by the thread's name and its process's type.
/** @type {[string, (type: string, thread: string) => boolean][]} */
const PARTS = [
  ['renderer audio output', (type, thread) => type === 'renderer' && thread.startsWith('AudioOutputDevi')],
  ['audio worklet', (type, thread) => type === 'renderer' && thread.startsWith('Realtime AudioW')],
  ['renderer main thread', (type, thread) => type === 'renderer' && thread === 'chromium'],
  ['renderer WebRTC', (type, thread) => type === 'renderer' && thread.startsWith('WebRTC')],
  ['audio service', (type) => type === 'audio'],
];
const OTHER = 'the rest';
const PART_NAMES = [...PARTS.map(([name]) => name), OTHER];

/** @typedef {{ total: number, parts: Map<string, number>, saturated: boolean }} Cpu */

/** @param {string} path */
function readStat(path) {
  const stat = readFileSync(path, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), parent: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]) };
}

/** Every Chromium process started by this one. */
function browserProcesses() {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), readStat(`/proc/${name}/stat`).parent);
    } catch {
      // the process ended while being read
    }
  }
  const ours = new Set([process.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (ours.has(pid) || !ours.has(parent)) continue;
      ours.add(pid);
      grown = true;
    }
  }
  ours.delete(process.pid);
  return ours;
}

/** @param {number} pid */
function processType(pid) {
  const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  if (command.includes('--utility-sub-type=audio.')) return 'audio';
  return /--type=([a-z-]+)/.exec(command)?.[1] ?? 'browser';
}

/** CPU ticks (user and system) of every thread of the browser, by thread. */
function browserTicks() {
  const threads = new Map();
  for (const pid of browserProcesses()) {
    try {
      const type = processType(pid);
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const { name, ticks } = readStat(`/proc/${pid}/task/${tid}/stat`);
        const part = PARTS.find(([, matches]) => matches(type, name))?.[0] ?? OTHER;
        threads.set(`${pid}/${tid}`, { part, ticks });
      }
    } catch {
      // the process or thread ended while being read
    }
  }
  return threads;
}

const CORES = availableParallelism();

/**
 * The browser's CPU a page, in % of a core, over the measuring window, in all and by part.
 * @param {number} pages
 * @returns {Promise<Cpu>}
 */
async function cpuPerPage(pages) {
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const start = browserTicks();
  await new Promise((resolve) => setTimeout(resolve, MEASURE_MS));
  const end = browserTicks();
  /** @param {number} ticks */
  const percent = (ticks) => (ticks / TICKS_PER_SECOND / (MEASURE_MS / 1000)) * 100 / pages;
  const parts = new Map(PART_NAMES.map((name) => [name, 0]));
  for (const [id, { part, ticks }] of end) parts.set(part, (parts.get(part) ?? 0) + percent(ticks - (start.get(id)?.ticks ?? 0)));
  const total = [...parts.values()].reduce((sum, value) => sum + value, 0);
  // A browser that used nearly all its cores was held back: its figure is a lower bound.
  return { total, parts, saturated: total * pages >= 0.9 * CORES * 100 };
}

const site = await startClientSite({
  build: () => buildModulePage({ name: 'voice', source: entry, html }),
  browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns'],
});
const { server, browser } = site;
let counter = 0;

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => typeof window.plain === 'function');
  return page;
}

async function floor() {
  const [a, b] = [await openPage(), await openPage()];
  const offer = await a.evaluate(() => window.plainOffer());
  const answer = await b.evaluate((remote) => window.plainAnswer(remote), offer);
  await a.evaluate((remote) => window.plainComplete(remote), answer);
  for (const page of [a, b]) await page.waitForFunction(() => window.pc.connectionState === 'connected', null, { timeout: 20_000 });
  const cpu = await cpuPerPage(2);
  for (const page of [a, b]) await page.context().close();
  return cpu;
}

async function room(count) {
  const users = [];
  for (let i = 0; i < count; i++) {
    counter += 1;
    const { token } = await rest('/api/auth/register', null, { username: `cpu${counter}x${process.pid % 1000}`, password: PASSWORD });
    users.push(token);
  }
  const created = await rest('/api/communities', users[0], { name: 'Голос' });
  const invite = await rest(`/api/communities/${created.id}/invite`, users[0], {});
  for (const token of users.slice(1)) await rest('/api/communities/join', token, { code: invite.code });
  const { rooms } = await rest('/api/bootstrap', users[0]);
  const roomId = rooms.find((r) => r.kind === 'voice' && r.community_id === created.id).id;
  const pages = [];
  for (const token of users) {
    const page = await openPage();
    await page.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token, roomId });
    pages.push(page);
  }
  for (const page of pages) await page.evaluate(() => window.media.toggleMic());
  for (const page of pages) await page.waitForFunction((n) => window.hearsAll(n), count - 1, { timeout: 90_000 });
  const cpu = await cpuPerPage(count);
  for (const page of pages) {
    await page.evaluate(() => window.session.close());
    await page.context().close();
  }
  return cpu;
}

/** @type {{ floor: Cpu[], two: Cpu[], four: Cpu[] }} */
const seen = { floor: [], two: [], four: [] };
try {
  for (let round = 0; round < ROUNDS; round++) {
    seen.floor.push(await floor());
    seen.two.push(await room(2));
    seen.four.push(await room(4));
  }
} finally {
  await site.close();
}

/** @param {Cpu[]} runs */
const totals = (runs) => runs.map((run) => run.total);
const [plain, two, four] = [median(totals(seen.floor)), median(totals(seen.two)), median(totals(seen.four))];
/** @param {Cpu[]} runs */
const shown = (runs) => runs.map((run) => `${run.total.toFixed(1)}${run.saturated ? '*' : ''}`).join(', ');
console.log(`Voice CPU a page, % of a core (median of ${ROUNDS}; ${MEASURE_MS / 1000} s windows; ${CORES} cores)`);
console.log(`  two plain peer connections   ${plain.toFixed(1)}   [${shown(seen.floor)}]`);
console.log(`  voice room, 2 pages          ${two.toFixed(1)}   [${shown(seen.two)}]`);
console.log(`  voice room, 4 pages          ${four.toFixed(1)}   [${shown(seen.four)}]  (${(four / 3).toFixed(1)} a peer)`);
if ([seen.floor, seen.two, seen.four].flat().some((run) => run.saturated)) {
  console.log('  * the browser used 90 % or more of its cores: that figure is a lower bound');
}
console.log('  by part, medians:            plain   room of 2   room of 4');
for (const part of PART_NAMES) {
  /** @param {Cpu[]} runs */
  const cell = (runs) => median(runs.map((run) => run.parts.get(part) ?? 0)).toFixed(1);
  console.log(`    ${part.padEnd(26)}${cell(seen.floor).padStart(6)}${cell(seen.two).padStart(12)}${cell(seen.four).padStart(12)}`);
}
reportRatio('voice CPU a page, room of 2 / two plain connections', two / plain, 1.3);
reportRatio('voice CPU a peer, room of 4 / room of 2', four / 3 / two, 1);
