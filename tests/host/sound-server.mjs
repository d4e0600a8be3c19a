// @ts-check
// A sound server of a test's own, reached through its socket only: null sinks with the names and
// descriptions a test gives, and null sources ("Null Input" each), the first of each the default.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './harness.mjs';

const run = promisify(execFile);

/**
 * @param {{ sinks?: { name: string, description?: string }[], sources?: string[] }} devices
 */
export async function startSoundServer({ sinks = [{ name: 'voice' }], sources = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-pulse-'));
  const socket = join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir };
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ...sinks.map(({ name, description }) => `--load=module-null-sink sink_name=${name}`
      + (description ? ` sink_properties=device.description=${description}` : '')),
    ...sources.map((name) => `--load=module-null-source source_name=${name}`)],
  { env, stdio: 'ignore' });
  const stop = async () => {
    child.kill();
    await /** @type {Promise<void>} */ (new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', () => resolve()))));
    rmSync(dir, { recursive: true, force: true });
  };
  const clientEnv = { ...env, PULSE_SERVER: `unix:${socket}` };
  /** @param {...string} args */
  const pactl = (...args) => run('pactl', args, { env: clientEnv }).then(({ stdout }) => stdout);
  /** @param {string} text */
  const ready = (text) => [...sinks.map((sink) => sink.name), ...sources].every((name) => text.includes(`\t${name}\t`));
  try {
    await waitFor(
      () => Promise.all([pactl('list', 'short', 'sinks'), pactl('list', 'short', 'sources')]).then((lists) => ready(lists.join('\n')), () => false),
      'the sound server',
    );
  } catch (failure) {
    // A server that never came up would keep the test file from ending.
    await stop();
    throw failure;
  }
  /** @param {string} kind "sources" or "sinks"; answers the name of each by its index. */
  const names = async (kind) => new Map((await pactl('list', 'short', kind)).split('\n').filter(Boolean)
    .map((line) => /** @type {[string, string]} */ (line.split('\t').slice(0, 2))));
  return {
    server: `unix:${socket}`,
    /** The streams that play into the sinks now. */
    playbackStreams: async () => (await pactl('list', 'sink-inputs', 'short')).split('\n').filter(Boolean).length,
    /** The source each recording stream reads now, by name (a sink's monitor reads "<sink>.monitor"). */
    recordedSources: async () => {
      const sources = await names('sources');
      return (await pactl('list', 'short', 'source-outputs')).split('\n').filter(Boolean)
        .map((line) => sources.get(line.split('\t')[1] ?? '') ?? '?');
    },
    /**
     * Records the monitor of `sink` (the first one when not given) until a tenth of a second is
     * louder than `level`; answers that level.
     * @param {number} level
     * @param {string} [sink]
     * @returns {Promise<number>}
     */
    heard: (level, sink = sinks[0]?.name) => new Promise((resolve, reject) => {
      const parec = spawn('parec', [`--device=${sink}.monitor`, '--format=s16le', '--rate=48000', '--channels=1', '--raw'],
        { env: clientEnv, stdio: ['ignore', 'pipe', 'ignore'] });
      let pending = Buffer.alloc(0);
      const window = 4800 * 2;
      const limit = setTimeout(() => { parec.kill(); reject(new Error('the sink stayed silent')); }, 60_000);
      parec.stdout.on('data', (chunk) => {
        pending = Buffer.concat([pending, chunk]);
        while (pending.length >= window) {
          let power = 0;
          for (let i = 0; i < window; i += 2) power += pending.readInt16LE(i) ** 2;
          pending = pending.subarray(window);
          const rms = Math.sqrt(power / (window / 2));
          if (rms > level) {
            clearTimeout(limit);
            parec.kill();
            resolve(rms);
            return;
          }
        }
      });
    }),
    stop,
  };
}
