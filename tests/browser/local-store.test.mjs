// @ts-check
// The local store in real Chromium: what it keeps across a page reload, and whose record it offers.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openLocalStorePage, serveLocalStorePage } from './local-store-page.mjs';

let browser;
let site;

before(async () => {
  site = await serveLocalStorePage();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const reloaded = async (tab) => {
  await tab.reload();
  await tab.waitForFunction(() => window.localStore !== undefined);
};

test('a history merged before a reload is there after it, deletions included', async () => {
  const context = await browser.newContext();
  const tab = await openLocalStorePage(context, site.url);
  const merged = await tab.evaluate(async () => {
    const s = window.localStore;
    const at = (n) => new Date(Date.UTC(2026, 0, 1) + n * 1000).toISOString();
    await s.mergeHistory(7, 'r1', [{ id: 2, created_at: at(2), body: 'b' }, { id: 1, created_at: at(1), body: 'a' }]);
    await s.markDeleted(7, 'r1', [2]);
    return s.mergeHistory(7, 'r1', [{ id: 3, created_at: at(3), body: 'c', extra: { kept: true } }]);
  });
  assert.deepEqual(merged.map((m) => m.id), [1, 3]);

  await reloaded(tab);
  const after = await tab.evaluate(async () => {
    const s = window.localStore;
    const history = await s.loadHistory('7', 'r1');
    const again = await s.mergeHistory(7, 'r1', [{ id: 2, created_at: new Date().toISOString(), body: 'b' }]);
    return { history, again: again.map((m) => m.id), other: await s.loadHistory(8, 'r1') };
  });
  assert.deepEqual(after.history, merged);
  assert.deepEqual(after.again, [1, 3], 'a deleted id stays out after the reload');
  assert.deepEqual(after.other, []);
  await context.close();
});

test('a history stored whole by an earlier version reads, takes a merge and is there after a reload', async () => {
  const context = await browser.newContext();
  const tab = await openLocalStorePage(context, site.url);
  const old = Array.from({ length: 130 }, (_, i) => ({
    id: i, room_id: 'r1', body: `сообщение ${i}`, created_at: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
  }));
  // Straight into the database, as the earlier version left it: the whole list under the key.
  await tab.evaluate((list) => new Promise((resolve, reject) => {
    const opening = indexedDB.open('quorvane-local', 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('state');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('state', 'readwrite');
      transaction.objectStore('state').put(list, 'history:7:r1');
      transaction.oncomplete = () => { opening.result.close(); resolve(undefined); };
      transaction.onerror = () => reject(transaction.error);
    };
  }), old);
  await reloaded(tab);
  const before = await tab.evaluate(async () => {
    const s = window.localStore;
    const read = await s.loadHistory(7, 'r1');
    const merged = await s.mergeHistory(7, 'r1', [{ id: 'new', room_id: 'r1', body: 'новое', created_at: new Date(Date.UTC(2026, 0, 2)).toISOString() }]);
    return { read, merged, whole: Array.isArray(await s.storeGet('history:7:r1')) };
  });
  assert.deepEqual(before.read, old);
  assert.deepEqual(before.merged, [...old, { id: 'new', room_id: 'r1', body: 'новое', created_at: new Date(Date.UTC(2026, 0, 2)).toISOString() }]);
  assert.equal(before.whole, false, 'the merge stored the history anew');

  await reloaded(tab);
  const after = await tab.evaluate(async () => {
    const s = window.localStore;
    const history = await s.loadHistory(7, 'r1');
    return { history, remaining: (await s.markDeleted(7, 'r1', [0, 'new'])).length };
  });
  assert.deepEqual(after.history, before.merged);
  assert.equal(after.remaining, 129);
  await context.close();
});

test("another account's cached record is not offered, and the cache holds no ICE credentials", async () => {
  const context = await browser.newContext();
  const tab = await openLocalStorePage(context, site.url);
  await tab.evaluate(() => window.localStore.saveBootstrap({
    user: { id: 5, username: 'anna' },
    iceServers: [{ urls: 'turn:127.0.0.1:3478', username: 'anna', credential: 'secret' }],
    rooms: [{ id: 'r1', name: 'общий' }],
  }));

  await reloaded(tab);
  const seen = await tab.evaluate(async () => {
    const s = window.localStore;
    return {
      account: localStorage.getItem('quorvane.account'),
      other: (await s.loadCachedBootstrap(6)) ?? null,
      none: (await s.loadCachedBootstrap(undefined)) ?? null,
      own: await s.loadCachedBootstrap(5),
      raw: await s.storeGet('bootstrap:5'),
    };
  });
  assert.equal(seen.account, '5');
  assert.equal(seen.other, null);
  assert.equal(seen.none, null);
  // Stored without its credentials, the relay is of no use offline and is left out when read back.
  assert.deepEqual(seen.raw.iceServers, [{ urls: 'turn:127.0.0.1:3478' }]);
  assert.deepEqual(seen.own, { user: { id: 5, username: 'anna' }, iceServers: [], rooms: [{ id: 'r1', name: 'общий' }] });
  assert.doesNotMatch(JSON.stringify(seen.raw), /secret/);
  await context.close();
});
