// @ts-check
// The first incoming ring of a page that never had a call, against a later ring of the same
// page: the real client in Debian's Chromium on the development server, each time from the
// "call.ringing" frame's arrival at the page to the first frame painted with the incoming-call
// dialog. The callee signs in afresh each round and waits until its page is idle (no new
// resource for a while after an idle callback), as a user's page is before a call comes.
// Goal: median first ring at most 1.5 × the median later ring, over enough fresh pages that
// two runs on a quiet machine agree within 0.15.
// Run: node bench/first-ring.bench.mjs [rounds]
import { requestJson, signInPage, startClientSite, until } from '../tests/browser/harness.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const rounds = Number(process.argv[2] ?? 41);
// Later rings a page takes after its first: a ring waits up to a frame for its paint, so the
// later ring's median needs many of them to hold still.
const LATER_RINGS = 5;
/** @typedef {Awaited<ReturnType<Awaited<ReturnType<typeof startClientSite>>['browser']['newPage']>>} Page */

const GOAL = 1.5;
const PASSWORD = 'correct-horse-1';
// How long a page goes without loading anything more before it counts as idle.
const QUIET_MS = 1_500;

/**
 * Runs before the page's scripts: `window.rings` gets one entry per "call.ringing" frame, its
 * arrival and the first painted frame with the incoming-call dialog, in page time.
 */
function ringProbe() {
  /** @type {{ arrived: number, shown: number | null }[]} */
  const rings = [];
  window.rings = rings;
  const Plain = window.WebSocket;
  window.WebSocket = class extends Plain {
    /** @param {ConstructorParameters<typeof WebSocket>} args */
    constructor(...args) {
      super(...args);
      // Added before the client's own listener, so it sees the frame first.
      this.addEventListener('message', (event) => {
        if (typeof event.data === 'string' && event.data.includes('"call.ringing"')) rings.push({ arrived: performance.now(), shown: null });
      });
    }
  };
  new MutationObserver(() => {
    const ring = rings.at(-1);
    if (!ring || ring.shown !== null || document.querySelector('.incoming-call') === null) return;
    ring.shown = -1;
    requestAnimationFrame(() => { ring.shown = performance.now(); });
  }).observe(document, { subtree: true, childList: true });
}

/** Resolves once the page has loaded nothing new for QUIET_MS after an idle callback. */
function pageIdle(quietMs) {
  return new Promise((resolve) => {
    let seen = -1;
    const look = () => requestIdleCallback(() => {
      const count = performance.getEntriesByType('resource').length;
      if (count === seen) resolve(undefined);
      else {
        seen = count;
        setTimeout(look, quietMs);
      }
    });
    look();
  });
}

const site = await startClientSite({ browserArgs: ['--autoplay-policy=no-user-gesture-required'] });
try {
  const { server, browser } = site;
  /** @param {string} path @param {string | null} token @param {unknown} [body] */
  const rest = async (path, token, body) => (await requestJson(server.url, path, token, body)).json;
  const tag = `ring${process.pid % 1000}`;
  /** @param {string} name */
  const register = async (name) => {
    const { token } = await rest('/api/auth/register', null, { username: name, password: PASSWORD });
    return { name, token, id: /** @type {string} */ ((await rest('/api/bootstrap', token)).user.id) };
  };
  const caller = await register(`${tag}a`);
  const callee = await register(`${tag}b`);
  await rest('/api/contacts/request', caller.token, { userId: callee.id });
  await rest('/api/contacts/accept', callee.token, { userId: caller.id });
  const callId = /** @type {string} */ ((await rest(`/api/direct/${callee.id}`, caller.token, {})).id);
  // The caller is signed in too, as a caller is while its call rings.
  const callerPage = await (await browser.newContext()).newPage();
  await signInPage(callerPage, server.url, caller.name, PASSWORD);

  /** @param {Page} page @returns {Promise<number>} the ring's time in ms */
  const ring = async (page) => {
    const count = await page.evaluate(() => window.rings.length);
    const { sessionId } = await rest(`/api/calls/${callId}/start`, caller.token, {});
    const shown = await until(() => page.evaluate((n) => {
      const last = window.rings[n];
      return last && last.shown !== null && last.shown >= 0 ? last.shown - last.arrived : null;
    }, count), 'the incoming call shows');
    await rest(`/api/calls/${callId}/decline`, callee.token, { sessionId });
    await page.locator('.incoming-call').waitFor({ state: 'detached' });
    return shown;
  };

  /** @type {number[]} */
  const first = [];
  /** @type {number[]} */
  const warm = [];
  for (let round = 0; round < rounds; round += 1) {
    const context = await browser.newContext();
    await context.addInitScript(ringProbe);
    const page = await context.newPage();
    await signInPage(page, server.url, callee.name, PASSWORD);
    await page.locator('.sidebar .connection', { hasText: 'В сети' }).waitFor({ state: 'attached' });
    await page.evaluate(pageIdle, QUIET_MS);
    first.push(await ring(page));
    for (let later = 0; later < LATER_RINGS; later += 1) warm.push(await ring(page));
    await context.close();
  }
  console.log(`first ring against a later ring, ${rounds} fresh pages in Chromium, ${LATER_RINGS} later rings each`);
  console.log(`  first ring, frame → dialog painted: median ${median(first).toFixed(0)} ms (${first.map((ms) => ms.toFixed(0)).join(', ')})`);
  console.log(`  later ring, frame → dialog painted: median ${median(warm).toFixed(0)} ms (${warm.map((ms) => ms.toFixed(0)).join(', ')})`);
  reportRatio('first ring / later ring', median(first) / median(warm), GOAL);
} finally {
  await site.close();
}
