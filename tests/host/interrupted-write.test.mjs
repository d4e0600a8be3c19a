// @ts-check
// A whole-file write that dies half-way leaves the old file as it was: the host runs with a
// file-size limit below the new contents, so the kernel ends it inside the write.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

const MiB = 1 << 20;

let stopDesktop;
let user;
before(async () => {
  stopDesktop = await h.startDesktop();
  user = h.makeUser();
});
after(async () => {
  user?.remove();
  await stopDesktop?.();
});

test('a write killed half-way leaves the old file whole, with its mode', async () => {
  const cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
  mkdirSync(cache, { recursive: true });
  const target = join(cache, 'kept.bin');
  const old = Buffer.alloc(8 * MiB, 0x11);
  writeFileSync(target, old, { mode: 0o640 });

  const host = await h.launch(user, [`--fsize=${4 * MiB}`, '--', h.hostExe, '--background'], { exe: 'prlimit' });
  const page = await h.readyPage(host);
  // The answer never comes: the host ends inside the write.
  page.evaluate(`window.quorvaneHost.invoke('plugin:fs|write_file',
    { path: ${JSON.stringify(target)}, data: Array.from(new Uint8Array(${6 * MiB}).fill(0x22)) })`).catch(() => {});
  const { signal } = await host.exited;
  page.close();
  assert.equal(signal, 'SIGXFSZ', 'the kernel ended the host inside the write');
  assert.ok(readFileSync(target).equals(old), 'the old contents, whole');
  assert.equal(statSync(target).mode & 0o777, 0o640);
});
