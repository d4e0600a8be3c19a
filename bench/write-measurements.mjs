// @ts-check
// Writes a benchmark run's ratios into docs/measurements.md: the table, with the date, the cores
// the run had and the load over it, replaces whatever stands between the two markers; the rest
// of the file is written by hand and kept as it is. Prints the same block, so the run's output
// ends with it.
//   node bench/write-measurements.mjs <log> --loads <file> [--doc <file>]
// The log holds each benchmark's output between "== <command>" and "== exit <status>" (bench/run.sh
// writes them; bench/ratios.mjs and bench/ratio_report.h print the ratio rows). A benchmark that
// failed keeps the rows the last table had of it, marked as not measured with the reason. The
// loads file holds the load averages sampled over the run, one "<1> <5> <15 min>" a line, the
// first taken as the benchmarks began.
import { readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism, constants } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

export const BEGIN = '<!-- bench/run.sh writes from here -->';
export const END = '<!-- bench/run.sh writes up to here -->';

export const HEADER = '| benchmark | ratio | measured | goal | met, or why not measured |';
export const NOT_MEASURED = 'not measured';

const ROW = /^ {2}ratio (.*): ([0-9.]+) {3}\(goal: (.*)\) (met|NOT met)$/;
const SECTION = /^== (.+)$/;
const EXIT = /^== exit (\d+)$/;
// The line that names what failed: a thrown error's kind and message, or the C++ runtime's word.
const FAILURE = /^\s*(?:Uncaught )?(?:\w*Error\b|\w*Exception\b|Segmentation fault|Aborted|terminate called)/;
const REASON_MAX = 200;

/**
 * @typedef {{ bench: string, ratio: string, measured: string, goal: string, met: string }} Row
 * @typedef {{ bench: string, code: number | null, lines: string[] }} Section
 */

/**
 * The benchmark a command runs, by its file's name.
 * @param {string} command
 */
const benchOf = (command) => basename(command.trim().split(/\s+/).at(-1) ?? command);

/**
 * The log cut into its benchmarks' outputs; lines before the first one belong to none.
 * @param {string} log
 * @returns {Section[]}
 */
function sectionsOf(log) {
  /** @type {Section[]} */
  const sections = [];
  /** @type {Section} */
  let current = { bench: '', code: 0, lines: [] };
  for (const line of log.split('\n')) {
    const exit = EXIT.exec(line);
    const start = exit ? null : SECTION.exec(line);
    if (exit) {
      current.code = Number(exit[1]);
    } else if (start) {
      if (current.bench !== '' || current.lines.length > 0) sections.push(current);
      current = { bench: benchOf(start[1] ?? ''), code: null, lines: [] };
    } else {
      current.lines.push(line);
    }
  }
  if (current.bench !== '' || current.lines.length > 0) sections.push(current);
  return sections;
}

/**
 * Why a benchmark that ended with `code` measured nothing more.
 * @param {Section} section
 */
function reasonOf({ code, lines }) {
  const signal = code !== null && code > 128
    ? Object.entries(constants.signals).find(([, number]) => number === code - 128)?.[0]
    : undefined;
  const status = code === null ? 'the run stopped before it ended'
    : signal ? `killed by ${signal}` : `exit ${code}`;
  const failure = lines.find((line) => FAILURE.test(line))?.trim();
  const reason = failure ? `${status}: ${failure}` : status;
  const cut = reason.length > REASON_MAX ? `${reason.slice(0, REASON_MAX - 1)}…` : reason;
  return cut.replaceAll('|', '\\|');
}

/**
 * The rows of the table between the markers of `doc`, of the layout this script writes; a table
 * of another layout names no benchmark and gives none.
 * @param {string} doc
 * @returns {Row[]}
 */
function lastRows(doc) {
  const begin = doc.indexOf(BEGIN);
  const end = doc.indexOf(END);
  if (begin < 0 || end < begin) return [];
  const lines = doc.slice(begin + BEGIN.length, end).split('\n');
  const header = lines.indexOf(HEADER);
  if (header < 0) return [];
  /** @type {Row[]} */
  const rows = [];
  for (const line of lines.slice(header + 2)) {
    if (!line.startsWith('| ') || !line.endsWith(' |')) break;
    const cells = line.slice(2, -2).split(/(?<!\\) \| /);
    if (cells.length !== 5) continue;
    const [bench = '', ratio = '', measured = '', goal = '', met = ''] = cells;
    rows.push({ bench: bench.replaceAll('`', ''), ratio, measured, goal, met });
  }
  return rows;
}

/**
 * Every benchmark's rows in the order the log holds them: those it printed, and for one that
 * failed, the rows of the last table it did not print, as not measured.
 * @param {Section[]} sections
 * @param {readonly Row[]} last
 * @returns {Row[]}
 */
function runRows(sections, last) {
  return sections.flatMap((section) => {
    const printed = section.lines.flatMap((line) => {
      const row = ROW.exec(line);
      return row ? [{ bench: section.bench, ratio: row[1] ?? '', measured: row[2] ?? '', goal: row[3] ?? '', met: row[4] ?? '' }] : [];
    });
    if (section.code === 0) return printed;
    const met = reasonOf(section);
    const names = new Set(printed.map((row) => row.ratio));
    const missing = last.filter((row) => row.bench === section.bench && !names.has(row.ratio))
      .map((row) => ({ ...row, measured: NOT_MEASURED, met }));
    if (printed.length === 0 && missing.length === 0) {
      missing.push({ bench: section.bench, ratio: 'every ratio', measured: NOT_MEASURED, goal: '—', met });
    }
    return [...printed, ...missing];
  });
}

/**
 * @param {readonly Row[]} rows
 * @returns {string[]} the table's lines
 */
function tableOf(rows) {
  return [HEADER, '|---|---|---|---|---|',
    ...rows.map((row) => `| ${row.bench ? `\`${row.bench}\`` : '—'} | ${row.ratio} | ${row.measured} | ${row.goal} | ${row.met} |`)];
}

/**
 * The processors the run may use, as nproc counts them: the `Cpus_allowed_list` of
 * /proc/self/status ("0-5,7"), inherited from the shell that ran the benchmarks.
 * @param {string} list
 */
function cpusIn(list) {
  return list.split(',').reduce((count, part) => {
    const [first = Number.NaN, last = first] = part.trim().split('-').map(Number);
    return Number.isNaN(first) || Number.isNaN(last) ? count : count + last - first + 1;
  }, 0);
}

/**
 * The machine's processor entries and model from /proc/cpuinfo, and those the run had.
 * @param {string} cpuinfo
 * @param {string} status /proc/self/status
 */
function machineOf(cpuinfo, status) {
  const total = cpuinfo.match(/^processor\s*:/gm)?.length ?? 0;
  const model = /^model name\s*:\s*(.*)$/m.exec(cpuinfo)?.[1]?.trim() ?? 'model not listed';
  const list = /^Cpus_allowed_list:\s*(.*)$/m.exec(status)?.[1]?.trim();
  const cores = list ? cpusIn(list) : availableParallelism();
  const cpus = cores === total ? `all ${total} cores (${model})` : `${cores} of the machine's ${total} cores (CPUs ${list ?? '?'}; ${model})`;
  return { cpus };
}

/**
 * The load as the benchmarks began and the range of its 1-minute figure over the run.
 * @param {string} samples one "<1> <5> <15 min>" a line, the first taken at the start
 */
function loadOf(samples) {
  const lines = samples.split('\n').map((line) => line.trim()).filter((line) => line !== '');
  const minutes = lines.map((line) => Number(line.split(/\s+/)[0])).filter((value) => Number.isFinite(value));
  if (lines.length === 0 || minutes.length === 0) throw new Error('the loads file holds no load average');
  const range = `${Math.min(...minutes).toFixed(2)} to ${Math.max(...minutes).toFixed(2)}`;
  return `load average ${lines[0]} as the benchmarks began, its 1-minute figure from ${range} over the run ` +
    `(${minutes.length} ${minutes.length === 1 ? 'sample' : 'samples'})`;
}

/**
 * `doc` with the block between the markers replaced by `block`.
 * @param {string} doc
 * @param {string} block
 */
function replaceMeasured(doc, block) {
  const begin = doc.indexOf(BEGIN);
  const end = doc.indexOf(END);
  if (begin < 0 || end < begin) throw new Error(`the markers ${BEGIN} and ${END} are not in the file, in that order`);
  return `${doc.slice(0, begin + BEGIN.length)}\n${block}\n${doc.slice(end)}`;
}

/**
 * The run's date, cores and load above its table.
 * @param {{ at: Date, cpus: string, load: string, table: string[] }} run
 */
function measuredBlock({ at, cpus, load, table }) {
  const date = at.toISOString().replace('T', ' ').slice(0, 16);
  return [`The last run, ${date} UTC, on ${cpus}, ${load}:`, '', ...table].join('\n');
}

function main() {
  const { positionals, values } = parseArgs({
    allowPositionals: true,
    options: { doc: { type: 'string' }, loads: { type: 'string' } },
  });
  const [logFile] = positionals;
  if (logFile === undefined || values.loads === undefined) {
    throw new Error('usage: write-measurements.mjs <log> --loads <file> [--doc <file>]');
  }
  const docFile = values.doc ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'docs', 'measurements.md');
  const doc = readFileSync(docFile, 'utf8');
  const sections = sectionsOf(readFileSync(logFile, 'utf8'));
  const rows = runRows(sections.filter((section) => section.bench !== '' || section.lines.some((line) => ROW.test(line))), lastRows(doc));
  if (rows.length === 0) {
    console.error('write-measurements: the log holds no benchmark and no ratio; the measurements are left as they were');
    process.exitCode = 1;
    return;
  }
  const machine = machineOf(readFileSync('/proc/cpuinfo', 'utf8'), readFileSync('/proc/self/status', 'utf8'));
  const block = measuredBlock({ at: new Date(), ...machine, load: loadOf(readFileSync(values.loads, 'utf8')), table: tableOf(rows) });
  writeFileSync(docFile, replaceMeasured(doc, block));
  console.log(`${block}\n\nWritten into ${docFile}.`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
