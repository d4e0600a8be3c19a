// @ts-check
// What the benchmarks that set the host against a bare Qt WebEngine window share: the bare
// window (build/bench/bare_webview, the same web/dist under the same scheme and nothing else of
// the host), their own network namespace (for the server's port compiled into the page) and X
// display, and each program started afresh for a new user and ended after its round.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureDisplay, requireHost } from './display.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));

/**
 * The host and the bare window for the benchmark `what` at `scriptUrl`; without either, says it
 * is skipped and exits. Outside a namespace of its own it runs the script again inside one, and
 * without a display under one, with the same arguments, and exits with its status.
 */
export function bareWindowRun(what, scriptUrl) {
  const hostExe = requireHost(what);
  const bareExe = join(root, 'build', 'bench', 'bare_webview');
  if (!existsSync(bareExe)) {
    console.log(`${what}: skipped, no bare window at ${bareExe} (cmake --build --preset dev)`);
    process.exit(0);
  }
  if (!process.env.QUORVANE_ISOLATED) {
    const run = spawnSync('sh', [join(root, 'tests', 'host', 'isolated.sh'), process.execPath, fileURLToPath(scriptUrl),
      ...process.argv.slice(2)], { stdio: 'inherit' });
    process.exit(run.status ?? 1);
  }
  ensureDisplay(scriptUrl);
  return { hostExe, bareExe };
}

let users = 0;

/**
 * Starts the host or the bare window afresh for a new user with a bus of its own, signs it in
 * to the development server as a new account when `signIn` (else waits for the sign-in screen),
 * hands its process to `use` and ends everything after.
 * @template T
 * @param {{ hostExe: string, bareExe: string }} programs
 * @param {'host' | 'bare'} kind
 * @param {boolean} signIn
 * @param {(child: import('node:child_process').ChildProcess) => Promise<T>} use
 * @returns {Promise<T>}
 */
export async function freshProgram({ hostExe, bareExe }, kind, signIn, use) {
  const h = await import('../tests/host/harness.mjs');
  const user = h.makeUser();
  const bus = await h.startBus(user.env);
  const profile = mkdtempSync(join(tmpdir(), 'quorvane-bare-'));
  const launched = kind === 'host'
    ? await h.launch(user, [], { exe: hostExe })
    : await h.launch(user, [join(root, 'web', 'dist'), profile], { exe: bareExe });
  try {
    const page = await h.connectPage(launched.port);
    if (signIn) {
      users += 1;
      await h.register(page, `bench-${process.pid}-${users}`);
    } else {
      await h.waitFor(() => page.evaluate('document.querySelector(".login-card") !== null'), 'the sign-in screen');
    }
    page.close();
    return await use(launched.child);
  } finally {
    await launched.stop();
    await bus.stop();
    user.remove();
    rmSync(profile, { recursive: true, force: true });
  }
}
