// @ts-check
// Shown channel benchmark in real Chromium, on a stored history of 250 and on a full one of
// 2,000. Opening: the channel is shown and the server's history of it (its last 100 messages)
// comes through the client's own road (the server frame "chat.history" to its owner, the merge
// into the local store in IndexedDB, the shown list, the channel view drawn); its cost at 2,000
// may be at most 2 times that at 250: only the newest blocks of rows are drawn at the open, the
// older ones as the user scrolls near them, so the open costs what its end shows. Then messages
// arrive one by one, 20 a second, through the same road (the frame "chat.message", the merge,
// the view with its scroll to the end); that cost per message must stay near 1: a view that
// renders every row again, a list whose objects are all new after each merge, or one store
// write per message while the writes fall behind, grows with the history. Cost is the page's
// main-thread time (the DevTools task duration), the median of enough rounds that two runs on
// a quiet machine agree within 0.15.
// Run: node bench/chat-list.bench.mjs [messages per round] [rounds]
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { launchBrowser, repoRoot, serveStatic } from '../tests/browser/harness.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const perRound = Number(process.argv[2] ?? 40);
const rounds = Number(process.argv[3] ?? 9);
const WARM_UP = 5;
const GOAL = 1.5;
const OPEN_GOAL = 2;
// The messages the server sends with a room's history.
const HISTORY_SENT = 100;
// The pace of the busy room the client fell behind in: 20 messages a second.
const INTERVAL_MS = 50;

/** @param {string} path */
const web = (path) => JSON.stringify(join(repoRoot, 'web', path));
const entry = `
import ${web('testing/sheet.ts')};
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { registerSubsystem, runFrameHandlers } from ${web('core/registry.ts')};
import { appStore, patchSlice } from ${web('core/store.ts')};
import { messages } from ${web('messages/index.ts')};
import { ChannelChat } from ${web('messages/ChannelChat.tsx')};
import { mergeHistory } from ${web('messages/localStore.ts')};

registerSubsystem(messages);
const me = { id: 'me', username: 'ann' };
const start = Date.UTC(2026, 0, 1);
let next = 0;
const message = (roomId) => {
  const index = next++;
  return {
    id: 'm' + index, room_id: roomId, user_id: index % 3 === 0 ? 'me' : 'u' + (index % 5), username: 'user' + (index % 5),
    body: 'Сообщение номер ' + index + ', обычной длины для канала.', created_at: new Date(start + index * 1000).toISOString(),
  };
};
const session = { me, roomId: '', textRoomId: '', displayRoomId() { return this.textRoomId; } };
const host = document.createElement('div');
host.style.cssText = 'display:flex;flex-direction:column;height:100vh';
document.body.append(host);
createRoot(host).render(createElement(ChannelChat));

const shownHas = (id) => appStore.getState().messages.shownMessages.some((shown) => shown.id === id);
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

const drawn = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

// Whether the last row drawn is the newest message shown.
const endShown = () => {
  const shown = appStore.getState().messages.shownMessages;
  const bodies = document.querySelectorAll('.chat-message .message-body');
  return bodies.length > 0 && bodies[bodies.length - 1].textContent === shown[shown.length - 1]?.body;
};

// Per seeded room, what the server sends with its history: its newest messages.
const serverHistory = new Map();

// A fresh room with a stored history of \`size\`, known to the workspace but not shown.
window.seed = async (roomId, size, sent) => {
  const messages = Array.from({ length: size }, () => message(roomId));
  await mergeHistory(me.id, roomId, messages);
  serverHistory.set(roomId, messages.slice(-sent));
  patchSlice('account', { bootstrap: { user: me, rooms: [{ id: roomId, name: 'общий', kind: 'text', community_id: 'k' }], communities: [], contacts: [], calls: [], iceServers: [] } });
  patchSlice('link', { session });
  patchSlice('chat', { shownTextRoomId: '' });
  patchSlice('messages', { shownMessages: [] });
  await drawn();
};

// Opens the seeded room as the client does: shown, then the server's history of it merged;
// answers once its \`size\` rows are drawn.
window.openRoom = async (roomId, size) => {
  const opened = performance.now();
  session.textRoomId = roomId;
  patchSlice('chat', { shownTextRoomId: roomId });
  runFrameHandlers({ type: 'chat.history', roomId, messages: serverHistory.get(roomId) }, session);
  const allShown = () => appStore.getState().messages.shownMessages.length === size;
  if (!allShown()) {
    await new Promise((resolve) => {
      const stop = appStore.subscribe(() => {
        if (allShown()) { stop(); resolve(); }
      });
    });
  }
  await drawn();
  return { rows: document.querySelectorAll('.chat-message').length, endShown: endShown(), wall: performance.now() - opened };
};

// \`count\` messages, one every \`interval\` ms as a busy room sends them; answers how long the
// last one took to show after it came.
window.feed = async (roomId, count, interval) => {
  let last;
  for (let i = 0; i < count; i += 1) {
    if (i > 0) await new Promise((resolve) => setTimeout(resolve, interval));
    last = message(roomId);
    runFrameHandlers({ type: 'chat.message', message: last }, session);
  }
  const sent = performance.now();
  if (!shownHas(last.id)) {
    await new Promise((resolve) => {
      const stop = appStore.subscribe(() => {
        if (shownHas(last.id)) { stop(); resolve(); }
      });
    });
  }
  const lag = performance.now() - sent;
  await nextTask();
  if (!endShown()) throw new Error('the view does not end on the newest message');
  return { lag };
};
`;

const dir = await mkdtemp(join(tmpdir(), 'quorvane-chat-bench-'));
try {
  await writeFile(join(dir, 'entry.js'), entry);
  await writeFile(join(dir, 'index.html'), '<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>list</title></head><body><script type="module" src="./entry.js"></script></body></html>');
  await build({
    configFile: false,
    logLevel: 'silent',
    root: dir,
    plugins: [react()],
    define: { __QUORVANE_SERVER_ORIGIN__: '"http://127.0.0.1:9"', __QUORVANE_VERSION__: '"bench"' },
    // The page's own imports resolve from the repository, like the list's.
    resolve: { alias: { react: join(repoRoot, 'node_modules', 'react'), 'react-dom': join(repoRoot, 'node_modules', 'react-dom') } },
    build: { target: 'chrome102', outDir: join(dir, 'dist'), emptyOutDir: true },
  });
  const site = await serveStatic(join(dir, 'dist'));
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Performance.enable');
    const taskSeconds = async () => {
      const { metrics } = await devtools.send('Performance.getMetrics');
      return /** @type {{ value: number }} */ (metrics.find((m) => m.name === 'TaskDuration')).value;
    };
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => typeof window.feed === 'function');
    /** @param {number} size @returns {{ size: number, costs: number[], lags: number[], opens: number[], walls: number[] }} */
    const sized = (size) => ({ size, costs: [], lags: [], opens: [], walls: [] });
    const base = sized(250);
    const whole = sized(2000);
    /** @param {string} roomId @param {number} count */
    const feed = (roomId, count) => page.evaluate(
      (args) => window.feed(args.roomId, args.count, args.interval), { roomId, count, interval: INTERVAL_MS });
    /** @param {string} roomId @param {number} size */
    const seed = (roomId, size) => page.evaluate((args) => window.seed(args.roomId, args.size, args.sent), { roomId, size, sent: HISTORY_SENT });
    /** @param {string} roomId @param {number} size */
    const open = (roomId, size) => page.evaluate((args) => window.openRoom(args.roomId, args.size), { roomId, size });
    // One open of each size unmeasured, so the first measured one meets code already compiled.
    for (const size of [250, 2000]) {
      await seed(`warm${size}`, size);
      await open(`warm${size}`, size);
    }
    /** @type {Map<number, number>} rows drawn at the open, by the history's size */
    const drawnRows = new Map();
    // The sizes take turns within each round, so a change in the machine's load hits them alike.
    for (let round = 0; round < rounds; round += 1) {
      for (const { size, costs, lags, opens, walls } of [base, whole]) {
        const room = `r${size}-${round}`;
        await seed(room, size);
        const beforeOpen = await taskSeconds();
        const { rows: opened, endShown, wall } = await open(room, size);
        opens.push(((await taskSeconds()) - beforeOpen) * 1000);
        walls.push(wall);
        drawnRows.set(size, opened);
        if (!endShown) throw new Error(`the room of ${size} opened without its newest message drawn`);
        await feed(room, WARM_UP);
        const before = await taskSeconds();
        const { lag } = await feed(room, perRound);
        costs.push(((await taskSeconds()) - before) * 1000 / perRound);
        lags.push(lag);
      }
    }
    const [smallOpen, fullOpen] = [median(base.opens), median(whole.opens)];
    const [smallWall, fullWall] = [median(base.walls), median(whole.walls)];
    console.log(`channel opened with the server's last ${HISTORY_SENT} messages, median of ${rounds} rounds in Chromium`);
    console.log(`  main-thread time to open 250 (base): ${smallOpen.toFixed(1)} ms   (drawn ${smallWall.toFixed(0)} ms after the open)`);
    console.log(`  main-thread time to open 2,000:      ${fullOpen.toFixed(1)} ms   (drawn ${fullWall.toFixed(0)} ms after the open)`);
    console.log(`  rows drawn at the open: ${drawnRows.get(250)} of 250, ${drawnRows.get(2000)} of 2,000 (the rest as the user scrolls near them)`);
    reportRatio('chat list: open of 2,000 / of 250', fullOpen / smallOpen, OPEN_GOAL);
    const [small, full] = [median(base.costs), median(whole.costs)];
    const [smallLag, fullLag] = [median(base.lags), median(whole.lags)];
    console.log(`shown channel, ${perRound} messages at 20 a second, median of ${rounds} rounds in Chromium`);
    console.log(`  main-thread time per message into 250 (base): ${small.toFixed(2)} ms   (last shown ${smallLag.toFixed(0)} ms after it came)`);
    console.log(`  main-thread time per message into 2,000:      ${full.toFixed(2)} ms   (last shown ${fullLag.toFixed(0)} ms after it came)`);
    reportRatio('chat list: per message at 2,000 / at 250', full / small, GOAL);
  } finally {
    await browser.close();
    await site.close();
  }
} finally {
  await rm(dir, { recursive: true, force: true });
}
