// @ts-check
// The updater inside the real host, from the page: a test build of the host asks this test's
// HTTPS server (certificate from an authority made here) for releases signed by a minisign key
// made here. The host runs from a copy, so installing replaces that copy.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { promisify } from 'node:util';
import * as h from './harness.mjs';

const run = promisify(execFile);
const testHost = process.env.QUORVANE_UPDATER_TEST_EXE;
// A program that plays a release in its check mode (shell/services/release_stand_in.cpp).
const standIn = process.env.QUORVANE_RELEASE_STAND_IN_EXE;

let desktop;
let dir;
let server;
let origin;
let releaseKey;
/** The packages the releases name, below www/releases/pkg. */
const packages = {
  // The new program: a copy of the test host itself, so the restarted program is a real one.
  program: 'Quorvane-0.3.0',
  // A signed package that is no program; the opener rows write it as a downloaded package.
  script: 'Quorvane-0.3.0.sh',
  // A program of this machine whose loader cannot find a library it needs.
  missingLibrary: 'Quorvane-0.3.0-nolib',
  // A program of this machine that names /usr/bin/true as its loader, which "runs" anything.
  loaderTrue: 'Quorvane-0.3.0-loader-true',
  // A shared library of this machine: a library type, no loader.
  library: 'Quorvane-0.3.0-library',
  // A program of this machine whose loader finds everything and which crashes at its start.
  crashes: 'Quorvane-0.3.0-crashes',
  // A package of 120 MiB, for the memory it takes while it waits.
  large: 'Quorvane-0.3.0-large',
  // The stand-in as release 0.3.0, which its environment can make start processes of its own.
  detaches: 'Quorvane-0.3.0-detaches',
};
const MiB = 1024 * 1024;
const packagePath = (name) => join(dir, 'www/releases/pkg', name);
const signaturePath = (name, signer) => join(dir, `${name}.${signer}.minisig`);

/**
 * Serves the release `name`: its package, signed by `signer`, as version `version`.
 * @param {string} name
 * @param {string} pkg
 * @param {string} signer
 * @param {string} [version]
 */
function release(name, pkg, signer, version = '0.3.0') {
  const signature = Buffer.from(readFileSync(signaturePath(pkg, signer))).toString('base64');
  mkdirSync(join(dir, 'www/releases', name), { recursive: true });
  writeFileSync(join(dir, 'www/releases', name, 'latest.json'), JSON.stringify({
    version, notes: 'test release', pub_date: '2026-12-01T00:00:00Z',
    platforms: { 'linux-x86_64': { url: `${origin}/releases/pkg/${pkg}`, signature } },
  }));
}

before(async () => {
  desktop = await h.desktopWithServer();
  dir = mkdtempSync(join(tmpdir(), 'quorvane-update-'));
  const inDir = { cwd: dir };
  await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Quorvane Test Authority'], inDir);
  writeFileSync(join(dir, 'ext.cnf'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  await run('openssl', ['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'], inDir);
  await run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-days', '2', '-extfile', 'ext.cnf', '-out', 'server.pem'], inDir);
  for (const name of ['release', 'stranger']) {
    await run('minisign', ['-G', '-W', '-f', '-p', `${name}.pub`, '-s', `${name}.key`], inDir);
  }
  releaseKey = Buffer.from(readFileSync(join(dir, 'release.pub'))).toString('base64');

  mkdirSync(join(dir, 'www/releases/pkg'), { recursive: true });
  writeFileSync(packagePath(packages.script), '#!/bin/sh\nprintf "restarted %s\\n" "$*" > "$QUORVANE_TEST_RESTART_LOG"\n');
  const library = readFileSync('/bin/true');
  const at = library.indexOf('libc.so.6');
  assert.ok(at > 0);
  library.write('libq.so.6', at);
  writeFileSync(packagePath(packages.missingLibrary), library);
  const loader = '/lib64/ld-linux-x86-64.so.2';
  const loaderTrue = readFileSync('/bin/true');
  assert.ok(loaderTrue.indexOf(loader) > 0);
  loaderTrue.write('/usr/bin/true'.padEnd(loader.length, '\0'), loaderTrue.indexOf(loader));
  writeFileSync(packagePath(packages.loaderTrue), loaderTrue);
  writeFileSync(packagePath(packages.library), readFileSync('/lib/x86_64-linux-gnu/libz.so.1'));
  // Its entry point lies far outside what the loader maps: the first instruction faults.
  const crashes = readFileSync('/bin/true');
  crashes.writeBigUInt64LE(0x100000000000n, 24);
  writeFileSync(packagePath(packages.crashes), crashes);
  const large = Buffer.alloc(120 * MiB);
  readFileSync('/bin/true').copy(large);
  writeFileSync(packagePath(packages.large), large);
  // Bytes after the program's last segment change nothing in what runs, but tell the new
  // program's file from the old one's.
  if (testHost) writeFileSync(packagePath(packages.program), Buffer.concat([readFileSync(testHost), Buffer.from('\nQuorvane 0.3.0\n')]));
  if (standIn) writeFileSync(packagePath(packages.detaches), Buffer.concat([readFileSync(standIn), Buffer.from('\nQuorvane 0.3.0\n')]));
  for (const pkg of Object.values(packages)) {
    if (!existsSync(packagePath(pkg))) continue;
    for (const signer of ['release', 'stranger']) {
      await run('minisign', ['-S', '-s', `${signer}.key`, '-m', packagePath(pkg), '-x', signaturePath(pkg, signer),
        '-t', 'Quorvane 0.3.0'], inDir);
    }
  }

  server = spawn(process.execPath, [new URL('./services_https_server.mjs', import.meta.url).pathname,
    '--root', join(dir, 'www'), '--cert', join(dir, 'server.pem'), '--key', join(dir, 'server.key')],
  { stdio: ['pipe', 'pipe', 'inherit'] });
  const [line] = await once(server.stdout, 'data');
  origin = `https://127.0.0.1:${parseInt(String(line), 10)}`;
  release('not-a-program', packages.script, 'release');
  release('cannot-start', packages.missingLibrary, 'release');
  release('loader-true', packages.loaderTrue, 'release');
  release('library', packages.library, 'release');
  release('crashes', packages.crashes, 'release');
  if (standIn) release('detaches', packages.detaches, 'release');
  // Not newer at first: the page's own start-up check finds nothing.
  release('large', packages.large, 'release', h.version);
  if (testHost) {
    for (const name of ['good', 'in-order', 'signed-in']) release(name, packages.program, 'release');
    release('other-key', packages.program, 'stranger');
  }
});
after(async () => {
  server?.stdin.end();
  rmSync(dir, { recursive: true, force: true });
  await desktop?.stop();
});

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

/** @typedef {h.User & { env: { QUORVANE_TEST_RESTART_LOG: string } }} UpdaterUser  a user installTestHost has prepared */

/** The arguments process `pid` runs with now, its program first. */
const commandLine = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1);

/**
 * Installs the update `rid` from `page` and answers the page of the program the install started
 * in the same process: the old page is marked first, so it is not taken for the new one. The
 * program may be replaced before the page's tools answer, so the install's answer is not awaited.
 * @param {h.Host} host
 * @param {h.HostPage} page
 * @param {string} install  the page's expression that installs
 */
async function installAndRestart(host, page, install) {
  await page.evaluate('window.__beforeTheInstall = true');
  page.evaluate(`(${install}, true)`).catch(() => {});
  const next = await h.readyPage(host, 'window.__beforeTheInstall === undefined');
  page.close();
  return next;
}

// Gives the user a copy of the test host that asks the release `name`; answers the copy's path.
function installTestHost(user, name) {
  const exe = join(user.home, 'bin', 'quorvane');
  mkdirSync(join(user.home, 'bin'));
  copyFileSync(/** @type {string} */ (testHost), exe);
  chmodSync(exe, 0o755);
  user.env.QUORVANE_TEST_UPDATE_CA = join(dir, 'ca.pem');
  user.env.QUORVANE_TEST_UPDATE_ENDPOINT = `${origin}/releases/${name}/latest.json`;
  user.env.QUORVANE_TEST_UPDATE_PUBKEY = releaseKey;
  user.env.QUORVANE_TEST_RESTART_LOG = join(user.home, 'restart.log');
  return exe;
}

// A fresh user running a copy of the test host that asks the release `name`, with `env` added to
// the user's environment; its window hidden unless `args` say otherwise.
async function start(name, env = {}, args = ['--background']) {
  const user = /** @type {UpdaterUser} */ (h.makeUser());
  const exe = installTestHost(user, name);
  Object.assign(user.env, env);
  const host = await h.launch(user, args, { exe });
  const page = await h.readyPage(host);
  const call = (cmd, args = {}) => page.evaluate(`window.quorvaneHost.invoke(${JSON.stringify(cmd)}, ${args})
    .then((v) => ({ resolved: v }), (e) => ({ rejected: e }))`);
  return { user, exe, host, page, call };
}

test('a signed newer release downloads with progress, replaces the program and restarts it with its window shown',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const { user, exe, host, page, call } = await start('good');
    let next;
    try {
      const checked = await call('plugin:updater|check', '{}');
      assert.equal(checked.resolved?.version, '0.3.0', JSON.stringify(checked));
      assert.equal(checked.resolved.currentVersion, h.version);
      const rid = checked.resolved.rid;
      const downloaded = await page.evaluate(`(() => {
        window.__progress = [];
        const channel = new window.quorvaneHost.Channel((m) => window.__progress.push(m));
        return window.quorvaneHost.invoke('plugin:updater|download', { rid: ${rid}, onEvent: channel })
          .then(() => window.__progress, (e) => ({ rejected: e }));
      })()`);
      assert.equal(downloaded[0].event, 'Started', JSON.stringify(downloaded).slice(0, 500));
      assert.equal(downloaded.at(-1).event, 'Finished');
      const size = readFileSync(packagePath(packages.program)).length;
      assert.equal(downloaded.filter((m) => m.event === 'Progress').reduce((n, m) => n + m.data.chunkLength, 0), size);
      assert.notEqual(sha(exe), sha(packagePath(packages.program)), 'downloading alone changes nothing');
      assert.deepEqual(await h.visibleWindows(h.title), [], 'started with --background, the window is hidden');

      release('good', packages.program, 'release', h.version);
      next = await installAndRestart(host, page, `window.quorvaneHost.invoke('plugin:updater|install', { rid: ${rid} })`);
      // Installed from the window, the program comes back in it: without --background.
      assert.deepEqual(commandLine(host.child.pid), [exe]);
      await h.mainWindowShown();
      assert.equal(sha(exe), sha(packagePath(packages.program)));
      await h.waitFor(() => !existsSync(`${exe}.old`), 'the replaced program to go once the new one has started');
      const { code } = await host.stop();
      assert.equal(code, 0);
    } finally {
      next?.close();
      page.close();
      await host.stop();
      user.remove();
    }
  });

test('installing ends the program in order: what the page wrote a second before is kept, and no process of the old program is left',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const { user, host, page, call } = await start('in-order');
    let next;
    try {
      const rid = (await call('plugin:updater|check', '{}')).resolved?.rid;
      assert.ok(rid);
      assert.deepEqual(await call('plugin:updater|download', `{ rid: ${rid} }`), { resolved: null });
      const value = `written before the install ${Date.now()}`;
      await page.evaluate(`localStorage.setItem("quorvane.updatetest", ${JSON.stringify(value)}); true`);
      // Chromium writes local storage out in batches a few seconds apart; a second is inside one.
      await h.sleep(1000);
      const old = h.processesBelow(/** @type {number} */ (host.child.pid));
      assert.ok(old.some((p) => p.cmdline.includes('--type=zygote')), JSON.stringify(old));

      release('in-order', packages.program, 'release', h.version);
      next = await installAndRestart(host, page, `window.quorvaneHost.invoke('plugin:updater|install', { rid: ${rid} })`);
      assert.equal(await next.evaluate('localStorage.getItem("quorvane.updatetest")'), value);
      // A renderer whose zygote the engine's own teardown ended first is no longer below the
      // program when it ends its helpers; it ends by itself once its sockets close at the exec.
      await h.waitFor(() => h.stillThere(old).length === 0, () => `the old program's processes to end: ${JSON.stringify(h.stillThere(old))}`, 10_000);
    } finally {
      next?.close();
      page.close();
      await host.stop();
      user.remove();
    }
  });

test('a package signed with another key installs nothing and the program keeps running',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const { user, exe, host, page, call } = await start('other-key');
    try {
      const before = sha(exe);
      const checked = await call('plugin:updater|check', '{}');
      const rid = checked.resolved?.rid;
      assert.ok(rid, JSON.stringify(checked));
      const downloaded = await call('plugin:updater|download', `{ rid: ${rid} }`);
      assert.deepEqual(downloaded, { rejected: 'пакет подписан чужим ключом' });
      assert.deepEqual(await call('plugin:updater|install', `{ rid: ${rid} }`),
        { rejected: 'обновление ещё не загружено и не проверено' });
      assert.deepEqual(await call('plugin:updater|download_and_install', `{ rid: ${rid} }`), downloaded);
      assert.match(host.stderr, /^updater: The update package was refused: signature made with another key: key id /m,
        'the English goes to the log');
      assert.equal(sha(exe), before);
      assert.equal(existsSync(user.env.QUORVANE_TEST_RESTART_LOG), false);
      assert.deepEqual(await call('platform_info', '{}'), { resolved: 'linux' });
    } finally {
      page.close();
      await host.stop();
      user.remove();
    }
  });

test('the opener opens a package in the updates folder only as the copy that verified with the release key',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const user = h.makeUser();
    const exe = installTestHost(user, 'good');
    // The desktop's default handler, replaced by one that only writes down what it was given.
    const openLog = join(user.home, 'opened.log');
    writeFileSync(join(user.home, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openLog}'\n`);
    chmodSync(join(user.home, 'bin', 'xdg-open'), 0o755);
    user.env.PATH = `${join(user.home, 'bin')}:${process.env.PATH}`;
    const host = await h.launch(user, ['--background'], { exe });
    const page = await h.readyPage(host);
    try {
      const call = (cmd, args) => h.settle(page, cmd, args);
      const updates = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client', 'updates');
      const bytes = [...readFileSync(packagePath(packages.script))];
      const signature = (signer) => readFileSync(signaturePath(packages.script, signer), 'utf8');
      // Everything below is written by the page, as the manifest way writes a package.
      assert.deepEqual(await call('plugin:fs|mkdir', { path: 'updates', options: { baseDir: 16, recursive: true } }),
        { resolved: null });
      /** @type {[string, number[], string | null][]} */
      const files = [
        ['Quorvane-0.3.0.deb', bytes, signature('release')],
        ['Quorvane-0.3.1.deb', bytes, signature('stranger')],
        ['Quorvane-0.3.2.deb', [...bytes, 10], signature('release')],
        ['launcher.desktop', [...Buffer.from('[Desktop Entry]\nExec=sh\n')], null],
      ];
      for (const [name, data, minisig] of files) {
        assert.deepEqual(await call('plugin:fs|write_file', { path: join(updates, name), data }), { resolved: null });
        if (minisig !== null) {
          assert.deepEqual(await call('plugin:fs|write_text_file', { path: join(updates, `${name}.minisig`), data: minisig }),
            { resolved: null });
        }
      }
      for (const [name] of files.slice(1)) {
        const path = join(updates, name);
        assert.deepEqual(await call('plugin:opener|open_path', { path }), { rejected: `Not allowed to open path ${path}` });
      }
      assert.deepEqual(await call('plugin:opener|open_path', { path: join(updates, 'Quorvane-0.3.0.deb') }), { resolved: null });
      const copy = join(user.env.XDG_DATA_HOME, 'dev.quorvane.client', 'verified-updates', 'Quorvane-0.3.0.deb');
      await h.waitFor(() => existsSync(openLog), 'the verified package to open');
      assert.equal(readFileSync(openLog, 'utf8'), `file://${copy}\n`);
      assert.deepEqual([...readFileSync(copy)], bytes);
    } finally {
      page.close();
      await host.stop();
      user.remove();
    }
  });

// A user signed in to the development server in the main window of a copy of the test host
// that asks the release `name`; the page's own start-up check runs meanwhile.
async function signedIn(name, args) {
  let exe;
  const started = /** @type {Awaited<ReturnType<typeof h.userHost>> & { user: UpdaterUser }} */ (await h.userHost((user) => {
    exe = installTestHost(user, name);
    return { exe, args };
  }));
  try {
    const wait = await h.reportingWait(started.host, started.page);
    await h.register(started.page, `update-${name}`, wait);
    const text = (selector) => started.page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.innerText ?? null`);
    return { ...started, exe, wait, text };
  } catch (failure) {
    await started.stop();
    throw failure;
  }
}

/**
 * Opens the settings from the notice of the ready update, which shows the install button there.
 * @param {Awaited<ReturnType<typeof signedIn>>} started
 */
async function openTheReadyUpdate({ page, wait, text }) {
  await wait(async () => (await text('.update-notice'))?.includes('Обновление загружено.'), 'the notice of the ready update');
  assert.ok(await h.clickText(page, '.update-notice button', 'Открыть обновления'));
  await wait(async () => (await text('.update-settings [role="status"]'))
    === 'Обновление 0.3.0 загружено и проверено. Можно установить.', 'the ready update in the settings');
}
// The click comes after the page's answer, which the program may be replaced before it sent.
const clickInstall = `setTimeout(() => [...document.querySelectorAll('.update-settings button')]
  .find((b) => b.textContent === 'Установить и перезапустить').click(), 0)`;

test('signed in, the start-up check\'s notice leads to the install button, which restarts the new program with the old arguments',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const args = ['--test-word', 'two words'];
    const started = await signedIn('signed-in', args);
    const { exe, host, page, text, stop } = started;
    let next;
    try {
      const notice = await started.wait(async () => {
        const shown = await text('.update-notice');
        return shown?.includes('Обновление загружено.') && shown;
      }, 'the notice of the ready update');
      assert.deepEqual(notice.split('\n').filter(Boolean).slice(0, 2),
        ['Доступна новая версия Quorvane 0.3.0', 'Обновление загружено. Установите его, когда будете готовы.']);
      assert.notEqual(sha(exe), sha(packagePath(packages.program)), 'nothing is installed before the click');
      await openTheReadyUpdate(started);
      assert.equal(await text('.update-notice'), null, 'the notice stays away while the settings are open');
      release('signed-in', packages.program, 'release', h.version);
      next = await installAndRestart(host, page, clickInstall);
      assert.deepEqual(commandLine(host.child.pid), [exe, ...args]);
      assert.equal(sha(exe), sha(packagePath(packages.program)));
      // Still signed in: the kept token brings the main page back.
      await h.waitFor(() => next.evaluate('document.querySelector(".app") !== null'), 'the main page after the restart');
    } finally {
      next?.close();
      await stop();
    }
  });

const cannotRun = 'Не удалось установить обновление: ';
for (const [name, reason] of /** @type {[string, string][]} */ ([
  ['not-a-program', 'в пакете нет программы для этой системы'],
  ['cannot-start', 'программе из пакета не хватает библиотеки libq.so.6'],
  ['loader-true', 'программа из пакета собрана не для этой системы'],
  ['library', 'в пакете нет программы для этой системы'],
  ['crashes', 'программа из пакета аварийно завершилась при пробном запуске'],
])) {
  const refusal = `${cannotRun}${reason}`;
  test(`signed in, a signed package that cannot run here (${name}) leaves the old program in place, which starts again, and the update section shows why`,
    { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
      const started = await signedIn(name, []);
      const { user, exe, host, page, wait, text, stop } = started;
      try {
        const before = sha(exe);
        await openTheReadyUpdate(started);
        await page.evaluate(clickInstall);
        await wait(async () => (await text('.update-settings [role="status"]')) === refusal, 'the refusal in the status line');
        assert.equal(sha(exe), before);
        assert.deepEqual(readdirSync(join(user.home, 'bin')), ['quorvane'], 'the refused package is gone at once');
        // Not offered again in this run: the check answers why, and nothing is fetched.
        assert.deepEqual(await h.settle(page, 'plugin:updater|check'),
          { rejected: `обновление 0.3.0 уже отклонено: ${reason}` });
        assert.deepEqual(readdirSync(join(user.home, 'bin')), ['quorvane']);
        assert.equal(existsSync(user.env.QUORVANE_TEST_RESTART_LOG), false);
        assert.equal(host.child.exitCode, null);
        assert.deepEqual(await h.settle(page, 'platform_info'), { resolved: 'linux' });
        // Quit, and the program in place starts as before.
        page.close();
        assert.equal((await host.stop()).code, 0);
        const again = await h.launch(user, ['--background'], { exe });
        try {
          const next = await h.readyPage(again);
          assert.deepEqual(await h.settle(next, 'platform_info'), { resolved: 'linux' });
          next.close();
        } finally {
          await again.stop();
        }
      } finally {
        await stop();
      }
    });
}

/** What the stand-in's detached process wrote: the trial's pids and the descriptors it was handed. */
function detachedReport(file) {
  const lines = readFileSync(file, 'utf8').split('\n').filter(Boolean);
  return {
    pids: lines.filter((l) => l.startsWith('pid ')).map((l) => Number(l.slice(4))),
    fds: Object.fromEntries(lines.filter((l) => l.startsWith('fd ')).map((l) => {
      const [, fd, ...target] = l.split(' ');
      return [fd, target.join(' ')];
    })),
  };
}
const runs = (pid) => {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

/**
 * Ends what a row with a trial left: the trial's processes that still run, then the page, the host,
 * the user and the report.
 * @param {number[]} pids
 * @param {{ page: h.HostPage, host: h.Host, user: h.User, report: string }} row
 */
async function endTrialRow(pids, { page, host, user, report }) {
  for (const pid of pids.filter(runs)) process.kill(pid, 'SIGKILL');
  page.close();
  await host.stop();
  user.remove();
  rmSync(report, { force: true });
}

test('a package whose check mode starts processes in a session of their own is refused: none runs on, none got a descriptor of the host, and its file goes at once',
  { skip: (!testHost || !standIn) && 'QUORVANE_UPDATER_TEST_EXE or QUORVANE_RELEASE_STAND_IN_EXE is not set' }, async () => {
    const report = join(tmpdir(), `quorvane-detached-${process.pid}-${Date.now()}`);
    const { user, exe, host, page, call } = await start('detaches',
      { QUORVANE_STAND_IN_DETACHES: report, QUORVANE_STAND_IN_MORE: '3' });
    try {
      const before = sha(exe);
      const rid = (await call('plugin:updater|check', '{}')).resolved?.rid;
      assert.ok(rid);
      assert.deepEqual(await call('plugin:updater|download', `{ rid: ${rid} }`), { resolved: null });
      const reason = 'программа из пакета оставила после пробного запуска работающие процессы';
      assert.deepEqual(await call('plugin:updater|install', `{ rid: ${rid} }`),
        { rejected: `Не удалось установить обновление: ${reason}` });
      const { pids, fds } = detachedReport(report);
      assert.equal(pids.length, 5, 'the program, its detached process and three more');
      assert.deepEqual(pids.filter(runs), []);
      // Only its input (nothing to read) and its two outputs: none of the profile's files, the
      // engine's memory segments or sockets.
      assert.deepEqual(Object.keys(fds), ['0', '1', '2'], JSON.stringify(fds));
      assert.equal(fds['0'], '/dev/null');
      assert.equal(sha(exe), before);
      assert.deepEqual(readdirSync(join(user.home, 'bin')), ['quorvane']);
      assert.deepEqual(await call('plugin:updater|check', '{}'), { rejected: `обновление 0.3.0 уже отклонено: ${reason}` });
      assert.deepEqual(await call('platform_info', '{}'), { resolved: 'linux' });
    } finally {
      page.close();
      await host.stop();
      user.remove();
      rmSync(report, { force: true });
    }
  });

test('the host killed with SIGKILL in the middle of the trial leaves none of the 302 processes it started running',
  { skip: (!testHost || !standIn) && 'QUORVANE_UPDATER_TEST_EXE or QUORVANE_RELEASE_STAND_IN_EXE is not set' }, async () => {
    const report = join(tmpdir(), `quorvane-detached-${process.pid}-${Date.now()}`);
    const { user, host, page, call } = await start('detaches',
      { QUORVANE_STAND_IN_DETACHES: report, QUORVANE_STAND_IN_MORE: '300', QUORVANE_STAND_IN_HOLDS: 'open' });
    /** @type {number[]} */
    let pids = [];
    try {
      const rid = (await call('plugin:updater|check', '{}')).resolved?.rid;
      assert.ok(rid);
      assert.deepEqual(await call('plugin:updater|download', `{ rid: ${rid} }`), { resolved: null });
      call('plugin:updater|install', `{ rid: ${rid} }`).catch(() => {});
      await h.waitFor(() => existsSync(report), 'the trial to start its processes');
      pids = detachedReport(report).pids;
      assert.equal(pids.length, 302);
      host.child.kill('SIGKILL');
      await host.exited;
      await h.waitFor(() => pids.filter(runs).length === 0, 'every process of the trial to end');
    } finally {
      await endTrialRow(pids, { page, host, user, report });
    }
  });

// The trial's own limit is 5 s; neither the window nor the end waits it out (the window goes as
// soon as the main loop takes the signal, within half that on a busy machine).
for (const signal of /** @type {NodeJS.Signals[]} */ (['SIGTERM', 'SIGINT', 'SIGHUP'])) {
  test(`${signal} during a trial that never ends: the window goes at once, and the program ends with code 0 before the trial's limit`,
    { skip: (!testHost || !standIn) && 'QUORVANE_UPDATER_TEST_EXE or QUORVANE_RELEASE_STAND_IN_EXE is not set' }, async () => {
      const report = join(tmpdir(), `quorvane-detached-${process.pid}-${Date.now()}`);
      const { user, host, page, call } = await start('detaches',
        { QUORVANE_STAND_IN_DETACHES: report, QUORVANE_STAND_IN_HOLDS: 'open' }, []);
      /** @type {number[]} */
      let pids = [];
      try {
        const windowId = await h.mainWindowShown();
        const rid = (await call('plugin:updater|check', '{}')).resolved?.rid;
        assert.ok(rid);
        assert.deepEqual(await call('plugin:updater|download', `{ rid: ${rid} }`), { resolved: null });
        call('plugin:updater|install', `{ rid: ${rid} }`).catch(() => {});
        await h.waitFor(() => existsSync(report), 'the trial to start');
        const trialSeen = Date.now();
        pids = detachedReport(report).pids;
        host.child.kill(signal);
        const gone = await h.msUntilUnmapped(windowId);
        const { code, signal: killedBy } = await host.exited;
        const ended = Date.now() - trialSeen;
        assert.deepEqual({ code, killedBy }, { code: 0, killedBy: null });
        assert.ok(gone < 2500, `the window went ${gone} ms after the signal`);
        assert.ok(ended < 5000, `the program ended ${ended} ms after the trial started`);
        await h.waitFor(() => pids.filter(runs).length === 0, 'every process of the trial to end');
      } finally {
        await endTrialRow(pids, { page, host, user, report });
      }
    });
}

// The main process's resident memory, from the kernel's own count.
const residentBytes = (pid) => Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1]) * 1024;

test('a downloaded 120 MiB update waits on disk beside the program: the main process stays within 20 MiB of its memory before',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const { user, host, page, call } = await start('large');
    try {
      const pid = /** @type {number} */ (host.child.pid);
      await h.waitFor(() => page.evaluate(`localStorage.getItem('quorvane.update.last') !== null`),
        'the page\'s own start-up check to end');
      release('large', packages.large, 'release');
      const checked = await call('plugin:updater|check', '{}');
      const rid = checked.resolved?.rid;
      assert.ok(rid, JSON.stringify(checked));
      const idle = residentBytes(pid);
      assert.deepEqual(await call('plugin:updater|download', `{ rid: ${rid} }`), { resolved: null });
      const ready = residentBytes(pid);
      assert.ok(ready - idle < 20 * MiB, `idle ${(idle / MiB).toFixed(1)} MiB, with the update ready ${(ready / MiB).toFixed(1)} MiB`);
      const [waiting, ...more] = readdirSync(join(user.home, 'bin')).filter((n) => n.startsWith('.quorvane.update-'));
      assert.ok(waiting && more.length === 0, JSON.stringify([waiting, ...more]));
      assert.equal(sha(join(user.home, 'bin', waiting)), sha(packagePath(packages.large)));
      // Released, the package goes.
      assert.deepEqual(await call('plugin:resources|close', `{ rid: ${rid} }`), { resolved: null });
      assert.deepEqual(readdirSync(join(user.home, 'bin')), ['quorvane']);
    } finally {
      page.close();
      await host.stop();
      user.remove();
    }
  });

test('signed in, a package signed with another key shows the host\'s refusal and the program runs on',
  { skip: !testHost && 'QUORVANE_UPDATER_TEST_EXE is not set' }, async () => {
    const { user, exe, host, page, wait, text, stop } = await signedIn('other-key', []);
    try {
      const before = sha(exe);
      await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
      const refusal = /^Не удалось проверить или загрузить обновление: пакет подписан чужим ключом$/;
      await wait(async () => refusal.test(await text('.update-settings [role="status"]')), 'the refusal in the status line');
      // A check by hand meets the same refusal (its end is stored), and nothing offers to install.
      const lastCheck = () => page.evaluate(`localStorage.getItem('quorvane.update.last')`);
      const ended = await lastCheck();
      assert.ok(await h.clickText(page, '.update-settings button', 'Проверить обновления'));
      await wait(async () => (await lastCheck()) !== ended, 'the check by hand to end');
      assert.match(await text('.update-settings [role="status"]'), refusal);
      assert.equal(await text('.update-notice'), null);
      assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('.update-settings button')].map((b) => b.textContent)`),
        ['Проверить обновления']);
      assert.equal(sha(exe), before);
      assert.equal(existsSync(user.env.QUORVANE_TEST_RESTART_LOG), false);
      assert.equal(host.child.exitCode, null);
      assert.deepEqual(await h.settle(page, 'platform_info'), { resolved: 'linux' });
    } finally {
      await stop();
    }
  });

test('a build that cannot update says that updates are off, as a state and not as a failure', async () => {
  // The program under test is built for the development server: a plain HTTP origin, no key.
  const { host, page, stop } = await h.userHost();
  try {
    const wait = await h.reportingWait(host, page);
    await h.register(page, 'update-off', wait);
    await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
    const status = () => page.evaluate(`document.querySelector('.update-settings [role="status"]')?.innerText ?? null`);
    const off = 'Обновления в этой сборке отключены';
    await wait(async () => (await status()) === off, 'the update section to say that updates are off');
    assert.equal(await page.evaluate(`document.querySelector('.update-settings .setting-note')`), null,
      'no note on how packages are checked');
    // A check by hand says the same; the time it ended is stored.
    const lastCheck = () => page.evaluate(`localStorage.getItem('quorvane.update.last')`);
    const ended = await lastCheck();
    assert.ok(await h.clickText(page, '.update-settings button', 'Проверить обновления'));
    await wait(async () => (await lastCheck()) !== ended, 'the check by hand to end');
    assert.equal(await status(), off);
  } finally {
    await stop();
  }
});
