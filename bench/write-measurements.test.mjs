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

/** A log as run.sh gathers it: the benchmarks' own lines around their ratio rows. */
function logOf(transferRatio = '1.947') {
  return [
    '== build/bench/asset_bench',
    'BM_Lookup/1024        1234 ns',
    '  ratio asset decode / brotli -d, median of 21 rounds in turn: 2.439   (goal: at least 0.9) met',
    '== node bench/chat-images-host.bench.mjs',
    'host up on 127.0.0.1:40123',
    '  ratio chat picture, the host: prepare / decode: 1.175   (goal: at most 1.8) met',
    `  ratio file transfer, Chromium: transfer / raw: ${transferRatio}   (goal: at least 0.8) met`,
    '  ratio fs write: page / host\'s own road: 0.104   (goal: at least 0.5) NOT met',
    'ratio without its indent: 1.000   (goal: at most 2) met',
    '',
  ].join('\n');
}

/**
 * Runs the script on `log` into `doc`.
 * @param {string} doc
 * @param {string} log
 */
function write(doc, log) {
  const logFile = join(dir, 'run.log');
  writeFileSync(logFile, log);
  return spawnSync(process.execPath, [script, logFile, '--doc', doc, '--load', '0.52 0.40 0.35'], { encoding: 'utf8' });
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
    assert.match(lines[0] ?? '', /^The last run, \d{4}-\d\d-\d\d \d\d:\d\d UTC, on [1-9]\d* cores \(.+\), load average 0\.52 0\.40 0\.35 as the benchmarks began:$/);
    assert.deepEqual(lines.slice(1), [
      '',
      '| ratio | measured | goal | met |',
      '|---|---|---|---|',
      '| asset decode / brotli -d, median of 21 rounds in turn | 2.439 | at least 0.9 | met |',
      '| chat picture, the host: prepare / decode | 1.175 | at most 1.8 | met |',
      '| file transfer, Chromium: transfer / raw | 1.947 | at least 0.8 | met |',
      '| fs write: page / host\'s own road | 0.104 | at least 0.5 | NOT met |',
    ]);
    assert.ok(first.stdout.includes(lines.slice(2).join('\n')), 'the run prints the table it wrote');

    const second = write(doc, logOf('2.010'));
    assert.equal(second.status, 0, second.stderr);
    const twice = readFileSync(doc, 'utf8');
    assert.equal(twice.split('| ratio | measured | goal | met |').length, 2, twice);
    assert.ok(twice.includes('| file transfer, Chromium: transfer / raw | 2.010 | at least 0.8 | met |'), twice);
    assert.ok(!twice.includes('| 1.947 |'), twice);
    assert.equal(twice.replace(measuredPart(twice), ''), once.replace(measuredPart(once), ''));
  });

  /** @type {[string, string, string][]} */
  const refused = [
    ['a log without a ratio', `${BEFORE}${BEGIN}\n${OLD_TABLE}\n${END}${AFTER}`, '== build/bench/asset_bench\nSegmentation fault\n'],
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
    assert.ok(measuredPart(written).includes('| fs write: page / host\'s own road | 0.104 | at least 0.5 | NOT met |'));
  });
});
