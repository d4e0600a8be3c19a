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
  /** The module and its arguments that make each device, by name. */
  const modules = new Map([
    ...sinks.map(({ name, description }) => /** @type {[string, string[]]} */ ([name, ['module-null-sink', `sink_name=${name}`,
      ...(description ? [`sink_properties=device.description=${description}`] : [])]])),
    ...sources.map((name) => /** @type {[string, string[]]} */ ([name, ['module-null-source', `source_name=${name}`]])),
  ]);
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ...[...modules.values()].map((module) => `--load=${module.join(' ')}`)],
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
  /**
   * Records the monitor of `sink` for `ms` and answers the root mean square of its loudest tenth
   * of a second (0 for silence).
   * @param {string} sink
   * @param {number} ms
   * @returns {Promise<number>}
   */
  const loudest = (sink, ms) => new Promise((resolve) => {
    const parec = spawn('parec', [`--device=${sink}.monitor`, '--format=s16le', '--rate=48000', '--channels=1', '--raw'],
      { env: clientEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    let pending = Buffer.alloc(0);
    let most = 0;
    const window = 4800 * 2;
    parec.stdout.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (; pending.length >= window; pending = pending.subarray(window)) {
        let power = 0;
        for (let i = 0; i < window; i += 2) power += pending.readInt16LE(i) ** 2;
        most = Math.max(most, Math.sqrt(power / (window / 2)));
      }
    });
    setTimeout(() => { parec.kill(); resolve(most); }, ms);
  });
  /** @param {string} kind "sources" or "sinks"; answers the name of each by its index. */
  const names = async (kind) => new Map((await pactl('list', 'short', kind)).split('\n').filter(Boolean)
    .map((line) => /** @type {[string, string]} */ (line.split('\t').slice(0, 2))));
  return {
    server: `unix:${socket}`,
    /** The streams that play into the sinks now. */
    playbackStreams: async () => (await pactl('list', 'sink-inputs', 'short')).split('\n').filter(Boolean).length,
    /**
     * The indexes of the streams that play into `sink` now, or into any sink when not given.
     * @param {string} [sink]
     */
    playbackOn: async (sink) => {
      const sinks = await names('sinks');
      return (await pactl('list', 'short', 'sink-inputs')).split('\n').filter(Boolean).map((line) => line.split('\t'))
        .filter(([, on]) => sink === undefined || sinks.get(on ?? '') === sink).map(([index]) => index);
    },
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
      const limit = setTimeout(() => { parec.kill(); reject(new Error(`the sink ${sink} stayed silent`)); }, 60_000);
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
    loudest,
    /**
     * Takes the device `name` away, as unplugging it does: the server moves its streams to
     * another device.
     * @param {string} name
     */
    unplug: async (name) => {
      const [module] = /** @type {string[]} */ (modules.get(name));
      const line = (await pactl('list', 'short', 'modules')).split('\n')
        .find((entry) => entry.includes(`\t${module}\t`) && entry.includes(`_name=${name}`));
      if (!line) throw new Error(`no device ${name}`);
      await pactl('unload-module', /** @type {string} */ (line.split('\t')[0]));
    },
    /** Brings the device `name` back as it was made. @param {string} name */
    plug: (name) => pactl('load-module', .../** @type {string[]} */ (modules.get(name))),
    stop,
  };
}
