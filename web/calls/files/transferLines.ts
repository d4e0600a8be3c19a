// The transfers' lines: each transfer keeps its own line (its file, its peer, its state),
// whatever other transfers run meanwhile; a few show, the rest are folded into a count.
import type { Direction, TransferLine } from './filesSlice';

/** The most lines shown at once; the rest are counted. */
export const SHOWN_LINES = 3;

/** What a line says, also in the notice of a failure: the file, to or from whom, the state. */
export function lineText(line: Pick<TransferLine, 'direction' | 'peer' | 'name' | 'state'>): string {
  return `${line.name} · ${line.direction === 'out' ? 'для' : 'от'} ${line.peer}: ${line.state}`;
}

/** A transfer as its events name it. */
export interface TransferRef {
  direction: Direction;
  peerId: string;
  id: string;
}

let made = 0;

/** A key no other line of the page has. */
export function lineKey(): string {
  made += 1;
  return `line-${made}`;
}

/** The lines with one line changed; the same list when nothing changes. */
export function changedLine(
  lines: readonly TransferLine[], matches: (line: TransferLine) => boolean, change: Partial<TransferLine>,
): readonly TransferLine[] {
  const at = lines.findIndex(matches);
  const line = lines[at];
  if (!line || Object.entries(change).every(([field, value]) => line[field as keyof TransferLine] === value)) return lines;
  const next = lines.slice();
  next[at] = { ...line, ...change };
  return next;
}

/** Whether the line is the live one of this transfer. */
export function isLineOf(ref: TransferRef): (line: TransferLine) => boolean {
  return (line) => line.end === null && line.direction === ref.direction && line.peerId === ref.peerId && line.id === ref.id;
}

export function isLine(key: string): (line: TransferLine) => boolean {
  return (line) => line.key === key;
}

export function withoutLine(lines: readonly TransferLine[], key: string): readonly TransferLine[] {
  return lines.filter((line) => line.key !== key);
}

/** Which lines come first for a place: failures (they wait to be seen), then running ones, then those that ended well. */
const RANK: Record<string, number> = { failed: 0, running: 1, done: 2 };

/** The lines shown, in their order, and how many are folded: the newest of each rank take the places. */
export function shownLines(lines: readonly TransferLine[], limit = SHOWN_LINES): { shown: TransferLine[]; folded: number } {
  const ranked = lines.map((line, at) => ({ line, at }))
    .sort((a, b) => RANK[a.line.end ?? 'running']! - RANK[b.line.end ?? 'running']! || b.at - a.at);
  const kept = new Set(ranked.slice(0, limit).map(({ line }) => line));
  return { shown: lines.filter((line) => kept.has(line)), folded: lines.length - kept.size };
}
