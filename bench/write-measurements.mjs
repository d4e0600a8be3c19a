// @ts-check
// Writes a benchmark run's ratios into docs/measurements.md: the table, with the date and the
// machine, replaces whatever stands between the two markers; the rest of the file is written by
// hand and kept as it is. Prints the same block, so the run's output ends with it.
//   node bench/write-measurements.mjs <log> --load "<1 5 15 min>" [--doc <file>]
// The log holds the benchmarks' output (bench/ratios.mjs and bench/ratio_report.h print its rows);
// --load is the load average taken as the benchmarks began, since by the end they are its load.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

export const BEGIN = '<!-- bench/run.sh writes from here -->';
export const END = '<!-- bench/run.sh writes up to here -->';

const ROW = /^ {2}ratio (.*): ([0-9.]+) {3}\(goal: (.*)\) (met|NOT met)$/;

/**
 * The table of every ratio row of `log`, in the order the benchmarks printed them.
 * @param {string} log
 * @returns {string[]} the table's lines, or none when the log holds no ratio
 */
function ratioTable(log) {
  const rows = log.split('\n').flatMap((line) => {
    const row = ROW.exec(line);
    return row ? [`| ${row.slice(1).join(' | ')} |`] : [];
  });
  return rows.length === 0 ? [] : ['| ratio | measured | goal | met |', '|---|---|---|---|', ...rows];
}

/**
 * The cores (each processor entry, as nproc counts them) and their model, from /proc/cpuinfo.
 * @param {string} cpuinfo
 */
function machineOf(cpuinfo) {
  const cores = cpuinfo.match(/^processor\s*:/gm)?.length ?? 0;
  const model = /^model name\s*:\s*(.*)$/m.exec(cpuinfo)?.[1]?.trim() ?? 'model not listed';
  return { cores, model };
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
 * The run's date and machine above its table.
 * @param {{ at: Date, cores: number, model: string, load: string, table: string[] }} run
 */
function measuredBlock({ at, cores, model, load, table }) {
  const date = at.toISOString().replace('T', ' ').slice(0, 16);
  return [`The last run, ${date} UTC, on ${cores} cores (${model}), load average ${load} ` +
    'as the benchmarks began:', '', ...table].join('\n');
}

function main() {
  const { positionals, values } = parseArgs({
    allowPositionals: true,
    options: { doc: { type: 'string' }, load: { type: 'string' } },
  });
  const [logFile] = positionals;
  const { load } = values;
  if (logFile === undefined || load === undefined) {
    throw new Error('usage: write-measurements.mjs <log> --load "<load averages>" [--doc <file>]');
  }
  const table = ratioTable(readFileSync(logFile, 'utf8'));
  if (table.length === 0) {
    console.error('write-measurements: the log holds no ratio; the measurements are left as they were');
    process.exitCode = 1;
    return;
  }
  const docFile = values.doc ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'docs', 'measurements.md');
  const block = measuredBlock({ at: new Date(), ...machineOf(readFileSync('/proc/cpuinfo', 'utf8')), load, table });
  writeFileSync(docFile, replaceMeasured(readFileSync(docFile, 'utf8'), block));
  console.log(`${block}\n\nWritten into ${docFile}.`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
