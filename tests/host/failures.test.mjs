// @ts-check
// Start-up failures end with code 101 and their report on standard error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

const cases = [
  {
    name: 'a context that fails to build',
    exe: process.env.QUORVANE_BAD_CONTEXT_EXE,
    lines: [
      /^thread 'app-context' failed at .+:\d+:$/m,
      /^invalid development server address: /m,
      /^The generated application context failed while it was being created\.$/m,
    ],
  },
  {
    name: 'a build without the application icon',
    exe: process.env.QUORVANE_NO_ICON_EXE,
    lines: [
      /^warning: failed to load the default window icon from the application icon resource: /m,
      /^thread 'main' failed at .+:\d+:$/m,
      /^Failed to setup app: error encountered during setup hook: Application icon is missing$/m,
    ],
  },
];

for (const c of cases) {
  test(`${c.name} ends with code 101 and its report`, async () => {
    const user = h.makeUser();
    try {
      const host = await h.launch(user, [], { exe: c.exe, debug: false });
      const { code, stderr } = await host.exited;
      assert.equal(code, 101);
      for (const line of c.lines) assert.match(stderr, line);
      assert.deepEqual(await h.visibleWindows(h.title), []);
    } finally {
      user.remove();
    }
  });
}

test('a service that cannot start ends the build with "Failed to run Quorvane" and code 101', async () => {
  const user = h.makeUser();
  try {
    // Neither the runtime folder nor the fallback in the user's cache is private to the user.
    const fallback = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client-runtime');
    mkdirSync(fallback, { recursive: true, mode: 0o755 });
    chmodSync(fallback, 0o755);
    chmodSync(user.env.XDG_RUNTIME_DIR, 0o755);
    const host = await h.launch(user, [], { debug: false });
    const { code, stderr } = await host.exited;
    assert.equal(code, 101);
    assert.match(stderr, /^thread 'main' failed at .+:\d+:\nFailed to run Quorvane: single instance: .*not private to this user$/m);
  } finally {
    user.remove();
  }
});
