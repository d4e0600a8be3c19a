// @ts-check
// Local store benchmark in real Chromium: one merge of 100 new messages into a full
// 2,000-message history, against a bare IndexedDB read and write of that same list, whole, in
// the same run (goal at most 1.25 of them). The merge of 100 into an empty history is shown
// beside.
// Run: node bench/local-store.bench.mjs [rounds]
import { launchBrowser } from '../tests/browser/harness.mjs';
import { openLocalStorePage, serveLocalStorePage } from '../tests/browser/local-store-page.mjs';
import { reportRatio } from './ratios.mjs';

const rounds = Number(process.argv[2] ?? 60);
const site = await serveLocalStorePage();
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  const tab = await openLocalStorePage(context, site.url);
  const result = await tab.evaluate(async (rounds) => {
    const s = window.localStore;
    const start = Date.UTC(2026, 0, 1);
    let next = 0;
    const batch = (count) => Array.from({ length: count }, () => {
      const id = next++;
      return {
        id, room_id: 'r1', user_id: 1 + (id % 5), username: `user${id % 5}`,
        body: `Сообщение номер ${id}, обычной длины для канала.`,
        created_at: new Date(start + id * 1000).toISOString(), image_id: null, call_id: null,
      };
    });
    const median = (times) => times.slice().sort((a, b) => a - b)[Math.floor(times.length / 2)];
    const time = async (step) => {
      const t0 = performance.now();
      await step();
      return performance.now() - t0;
    };

    await s.mergeHistory(1, 'full', batch(2000));
    // The list as one value, for the bare read and write.
    await s.storePut('bench:list', await s.loadHistory(1, 'full'));
    // The same database, opened by hand once the store has made it, for reads and writes without the store's code.
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('quorvane-local', 1);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const bareCopy = async () => {
      const list = await done(db.transaction('state', 'readonly').objectStore('state').get('bench:list'));
      const transaction = db.transaction('state', 'readwrite', { durability: 'relaxed' });
      transaction.objectStore('state').put(list, 'bench:copy');
      await new Promise((resolve, reject) => {
        transaction.oncomplete = resolve;
        transaction.onabort = () => reject(transaction.error);
      });
    };

    const full = [];
    const empty = [];
    // What IndexedDB itself costs: one read and one write of the full list, no merge work.
    const io = [];
    // The three are taken in turn within each round, so a change in the machine's load hits them alike.
    for (let i = 0; i < rounds + 5; i += 1) {
      const intoFull = await time(() => s.mergeHistory(1, 'full', batch(100)));
      const intoEmpty = await time(() => s.mergeHistory(1, `empty-${i}`, batch(100)));
      const copy = await time(bareCopy);
      if (i >= 5) { full.push(intoFull); empty.push(intoEmpty); io.push(copy); }
    }
    const history = await s.loadHistory(1, 'full');
    return { full: median(full), empty: median(empty), io: median(io), length: history.length };
  }, rounds);
  if (result.length !== 2000) throw new Error(`history holds ${result.length} messages, expected 2000`);
  console.log(`local-store merge, median of ${rounds} rounds in Chromium`);
  console.log(`  100 into 2,000 (full):  ${result.full.toFixed(2)} ms`);
  console.log(`  read + write of the 2,000-message list alone (base): ${result.io.toFixed(2)} ms`);
  console.log(`  100 into empty:         ${result.empty.toFixed(2)} ms`);
  reportRatio('local store: merge into 2,000 / bare read + write', result.full / result.io, 1.25);
  await context.close();
} finally {
  await browser.close();
  await site.close();
}
