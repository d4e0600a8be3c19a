// @ts-check
// A first run as on a fresh machine: a session bus whose keyring takes the calls and never
// answers (a locked keyring with a prompt nobody sees) does not keep the signed-in page
// offline, the token commands answer their error within the storage's limit, and «Выйти» takes
// the window away at once. The host's settings page names no Windows on this Linux host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const STORAGE_SILENT = 'The protected storage did not answer in time';
// The storage's answer limit is 10 s from each call, also one that waits behind the sign-in's
// unanswered write; the bus's own timeout would answer after 25 s.
const ANSWER_BOUND_MS = 15_000;

let started;
let page;

before(async () => {
  started = await h.hostWithServer({ keyring: 'silent' });
  ({ page } = started);
});

after(async () => {
  await started?.stop();
});

const status = () => page.evaluate(`document.querySelector('.sidebar .connection')?.textContent.trim() ?? ''`);

test('a keyring that never answers: sign-in reaches "В сети", and a token read answers its error in time', async () => {
  const wait = await h.reportingWait(started.host, page);
  await h.register(page, 'first-run-user', wait);
  await wait(async () => (await status()) === 'В сети', 'the session online');

  const began = Date.now();
  const answer = await page.evaluate(`window.quorvaneHost.invoke('session_token_read').then(
    (value) => ({ value }), (error) => ({ error: String(error) }))`);
  const took = Date.now() - began;
  assert.deepEqual(answer, { error: STORAGE_SILENT });
  assert.ok(took < ANSWER_BOUND_MS, `the read answered after ${took} ms`);
});

test('the settings page names the login session, not Windows', async () => {
  await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
  // The start-at-login row shows once the page knows that it runs in the desktop host.
  const rows = await h.waitFor(async () => {
    const shown = await page.evaluate(`[...document.querySelectorAll('.settings-page .setting-row')]
      .map((row) => [row.querySelector('b').textContent, row.querySelector('p').textContent])`);
    return shown.length >= 3 && shown;
  }, 'the settings page with its three rows');
  assert.deepEqual(rows.map(([title]) => title), ['Запускать при входе в систему', 'Приватность', 'Удалённая помощь']);
  assert.equal(rows[2][1],
    'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.');
  assert.ok(!(await page.evaluate(`document.querySelector('.settings-page').textContent`)).includes('вместе с Windows'));
});

// Last: it ends the host. The keyring holds a write, as at a sign-in, when «Выйти» is chosen;
// the program does not wait it out either (the keyring's limit is 10 s from the call).
test('«Выйти» while the keyring holds a write: the window is gone within 1 s, and the program ends well before the keyring\'s limit with code 0', async () => {
  const windowId = await h.mainWindowShown();
  page.evaluate(`window.quorvaneHost.invoke('session_token_store', { token: 'held-by-the-keyring' }).catch(() => {})`)
    .catch(() => {});
  const icon = await h.waitFor(() => h.trayIcon(), 'the tray icon');
  await h.chooseTrayItem(icon, 2);
  const chosen = Date.now();
  const gone = await h.msUntilUnmapped(windowId);
  assert.ok(gone <= 1000, `the window went ${gone} ms after «Выйти» was chosen`);
  const { code } = await started.host.exited;
  const ended = Date.now() - chosen;
  assert.equal(code, 0);
  // Well inside the keyring's limit, which counts from the call: the end waits on no job.
  assert.ok(ended < 5_000, `the program ended ${ended} ms after «Выйти» was chosen`);
});
