// @ts-check
// bench/write-measurements.mjs as bench/run.sh calls it, on real files: a run's table replaces
// the last one between the markers and the hand-written text around them stays as it was.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { BEGIN, END } from './write-measurements.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const script = join(root, 'bench', 'write-measurements.mjs');
const dir = mkdtempSync(join(tmpdir(), 'measurements-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const BEFORE = '# Measurements\n\nWhat each benchmark measures, by hand.\n\n';
const AFTER = '\n\n## Why a goal is missed\n\nThe causes, by hand.\n';
const OLD_TABLE = '| ratio | measured | goal | met |\n|---|---|---|---|\n| old row | 9.999 | at most 1 | NOT met |';

/** A log as run.sh gathers it: each benchmark's own lines around its ratio rows, and its exit status. */
function logOf(transferRatio = '1.947') {
  return [
    '== build/bench/asset_bench',
    'BM_Lookup/1024        1234 ns',
    '  ratio asset decode / brotli -d, median of 21 rounds in turn: 2.439   (goal: at least 0.9) met',
    '== exit 0',
    '== node bench/chat-images-host.bench.mjs',
    'host up on 127.0.0.1:40123',
    '  ratio chat picture, the host: prepare / decode: 1.175   (goal: at most 1.8) met',
    '== exit 0',
    '== node bench/file-transfer.bench.mjs',
    `  ratio file transfer, Chromium: transfer / raw: ${transferRatio}   (goal: at least 0.8) met`,
    '== exit 0',
    '== node bench/fs-write.bench.mjs',
    '  ratio fs write: page / host\'s own road: 0.104   (goal: at least 0.5) NOT met',
    'ratio without its indent: 1.000   (goal: at most 2) met',
    '== exit 1',
    '',
  ].join('\n');
}

/** The table of `logOf` as the script writes it. */
const TABLE_OF_LOG = [
  '| benchmark | ratio | measured | goal | met, or why not measured |',
  '|---|---|---|---|---|',
  '| `asset_bench` | asset decode / brotli -d, median of 21 rounds in turn | 2.439 | at least 0.9 | met |',
  '| `chat-images-host.bench.mjs` | chat picture, the host: prepare / decode | 1.175 | at most 1.8 | met |',
  '| `file-transfer.bench.mjs` | file transfer, Chromium: transfer / raw | 1.947 | at least 0.8 | met |',
  '| `fs-write.bench.mjs` | fs write: page / host\'s own road | 0.104 | at least 0.5 | NOT met |',
];

/**
 * Runs the script on `log` into `doc`, with the load averages sampled over the run, pinned to
 * the processors `cpus` names (taskset's list) when given.
 * @param {string} doc
 * @param {string} log
 * @param {{ loads?: string[], cpus?: string }} [run]
 */
function write(doc, log, { loads = ['0.52 0.40 0.35'], cpus } = {}) {
  const logFile = join(dir, 'run.log');
  const loadsFile = join(dir, 'loads');
  writeFileSync(logFile, log);
  writeFileSync(loadsFile, `${loads.join('\n')}\n`);
  const command = [script, logFile, '--doc', doc, '--loads', loadsFile];
  return cpus === undefined
    ? spawnSync(process.execPath, command, { encoding: 'utf8' })
    : spawnSync('taskset', ['-c', cpus, process.execPath, ...command], { encoding: 'utf8' });
}

/** @param {string} text */
function measuredPart(text) {
  return text.slice(text.indexOf(BEGIN) + BEGIN.length, text.indexOf(END));
}

describe('the measurements a benchmark run writes', () => {
  it('replaces the table between the markers, once per run, and keeps the text around it', () => {
    const doc = join(dir, 'measurements.md');
    writeFileSync(doc, `${BEFORE}${BEGIN}\n${OLD_TABLE}\n${END}${AFTER}`);

    const first = write(doc, logOf());
    assert.equal(first.status, 0, first.stderr);
    const once = readFileSync(doc, 'utf8');
    assert.ok(once.startsWith(`${BEFORE}${BEGIN}\n`), once);
    assert.ok(once.endsWith(`\n${END}${AFTER}`), once);
    const lines = measuredPart(once).trim().split('\n');
    // The cores are those the test runs under: all of them, or those a CPU mask leaves it.
    assert.match(lines[0] ?? '', /^The last run, \d{4}-\d\d-\d\d \d\d:\d\d UTC, on (all [1-9]\d* cores \(|[1-9]\d* of the machine's [1-9]\d* cores \(CPUs [\d,-]+; ).+\), load average 0\.52 0\.40 0\.35 as the benchmarks began, its 1-minute figure from 0\.52 to 0\.52 over the run \(1 sample\):$/);
    assert.deepEqual(lines.slice(1), ['', ...TABLE_OF_LOG]);
    assert.ok(first.stdout.includes(lines.slice(2).join('\n')), 'the run prints the table it wrote');

    const second = write(doc, logOf('2.010'));
    assert.equal(second.status, 0, second.stderr);
    const twice = readFileSync(doc, 'utf8');
    assert.equal(twice.split(TABLE_OF_LOG[0] ?? '').length, 2, twice);
    assert.ok(twice.includes('| `file-transfer.bench.mjs` | file transfer, Chromium: transfer / raw | 2.010 | at least 0.8 | met |'), twice);
    assert.ok(!twice.includes('| 1.947 |'), twice);
    assert.equal(twice.replace(measuredPart(twice), ''), once.replace(measuredPart(once), ''));
  });

  it('keeps a failed benchmark\'s rows of the last table as not measured, with the reason', () => {
    const doc = join(dir, 'failed.md');
    writeFileSync(doc, `${BEFORE}${BEGIN}\nThe last run, by hand:\n\n${[
      ...TABLE_OF_LOG,
      '| `voice-cpu.bench.mjs` | voice CPU a page, room of 2 / two plain connections | 1.442 | at most 1.3 | NOT met |',
      '| `voice-cpu.bench.mjs` | voice CPU a peer, room of 4 / room of 2 | 0.523 | at most 1 | met |',
    ].join('\n')}\n${END}${AFTER}`);
    const log = [
      logOf(),
      '== node bench/voice-cpu.bench.mjs',
      '  ratio voice CPU a page, room of 2 / two plain connections: 1.391   (goal: at most 1.3) NOT met',
      'room of 4: waiting for the pages to hear each other',
      'file:///work/bench/voice-cpu.bench.mjs:211',
      'TimeoutError: page.waitForFunction: Timeout 60000ms exceeded.',
      '    at roomOf (file:///work/bench/voice-cpu.bench.mjs:211:16)',
      '== exit 1',
      '== build/bench/crashing_bench',
      'Segmentation fault',
      '== exit 139',
      '== node bench/rnnoise.bench.mjs',
      'RNNoise in Chromium',
      'Error: the page closed',
      '',
    ].join('\n');
    const run = write(doc, log);
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(measuredPart(readFileSync(doc, 'utf8')).trim().split('\n').slice(2), [
      ...TABLE_OF_LOG,
      '| `voice-cpu.bench.mjs` | voice CPU a page, room of 2 / two plain connections | 1.391 | at most 1.3 | NOT met |',
      '| `voice-cpu.bench.mjs` | voice CPU a peer, room of 4 / room of 2 | not measured | at most 1 | exit 1: TimeoutError: page.waitForFunction: Timeout 60000ms exceeded. |',
      '| `crashing_bench` | every ratio | not measured | — | killed by SIGSEGV: Segmentation fault |',
      '| `rnnoise.bench.mjs` | every ratio | not measured | — | the run stopped before it ended: Error: the page closed |',
    ]);
  });

  it('gives the cores the run was pinned to and the load\'s range over the run', () => {
    const doc = join(dir, 'pinned.md');
    writeFileSync(doc, `${BEFORE}${BEGIN}\n${OLD_TABLE}\n${END}${AFTER}`);
    // The first processor the test may use, so a runner with a CPU mask can pin to it.
    const first = /^Cpus_allowed_list:\s*(\d+)/m.exec(readFileSync('/proc/self/status', 'utf8'))?.[1] ?? '0';
    const run = write(doc, logOf(), { cpus: first, loads: ['3.10 2.00 1.50', '5.75 2.40 1.60', '2.05 2.20 1.55'] });
    assert.equal(run.status, 0, run.stderr);
    const total = readFileSync('/proc/cpuinfo', 'utf8').match(/^processor\s*:/gm)?.length ?? 0;
    const cores = total === 1 ? 'all 1 cores \\(' : `1 of the machine's ${total} cores \\(CPUs ${first}; `;
    assert.match(measuredPart(readFileSync(doc, 'utf8')).trim().split('\n')[0] ?? '', new RegExp(
      `^The last run, .* UTC, on ${cores}.+\\), load average 3\\.10 2\\.00 1\\.50 as the benchmarks began, ` +
      'its 1-minute figure from 2\\.05 to 5\\.75 over the run \\(3 samples\\):$'));
  });

  /** @type {[string, string, string][]} */
  const refused = [
    ['a log of no benchmark and no ratio', `${BEFORE}${BEGIN}\n${OLD_TABLE}\n${END}${AFTER}`, 'Segmentation fault\n'],
    ['a file without the markers', `${BEFORE}${OLD_TABLE}${AFTER}`, logOf()],
    ['a file with the markers the wrong way round', `${BEFORE}${END}\n${OLD_TABLE}\n${BEGIN}${AFTER}`, logOf()],
  ];
  for (const [name, text, log] of refused) {
    it(`leaves the file as it was for ${name}`, () => {
      const doc = join(dir, 'refused.md');
      writeFileSync(doc, text);
      const run = write(doc, log);
      assert.notEqual(run.status, 0, run.stdout);
      assert.equal(readFileSync(doc, 'utf8'), text);
    });
  }

  it('writes into the repository\'s docs/measurements.md without touching its narrative', () => {
    const doc = join(dir, 'repository.md');
    copyFileSync(join(root, 'docs', 'measurements.md'), doc);
    const before = readFileSync(doc, 'utf8');
    const run = write(doc, logOf());
    assert.equal(run.status, 0, run.stderr);
    const written = readFileSync(doc, 'utf8');
    assert.equal(written.replace(measuredPart(written), ''), before.replace(measuredPart(before), ''));
    assert.ok(measuredPart(written).includes('| `fs-write.bench.mjs` | fs write: page / host\'s own road | 0.104 | at least 0.5 | NOT met |'));
  });
});
