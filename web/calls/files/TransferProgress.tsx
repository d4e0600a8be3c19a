// The transfers' lines under the channel view's bar: a few at a time, the rest counted. A
// running line only shows its state; an ended one is a button that hides it (a click, or Enter),
// and one that ended well leaves by itself a few seconds after it showed. The focus of a line
// that leaves goes to the next line, else to the message field.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import { FolderDown, X } from 'lucide-react';
import { focusMessageField } from '../../core/dialog/focusLanding';
import { useAppState } from '../../core/store';
import { dismissLine } from './fileActions';
import type { TransferLine } from './filesSlice';
import { lineText, shownLines } from './transferLines';

/** How long a line that ended well stays once shown. */
export const DONE_LINE_MS = 5_000;

function EndedLine({ line, leave }: { line: TransferLine; leave: (key: string) => void }) {
  const { key, end } = line;
  useEffect(() => {
    if (end !== 'done') return undefined;
    const timer = setTimeout(() => leave(key), DONE_LINE_MS);
    return () => clearTimeout(timer);
  }, [key, end, leave]);
  return (
    <button type="button" className="transfer-progress" data-line={key} title="Скрыть" onClick={() => leave(key)}>
      <FolderDown size={16} /> {lineText(line)} <X size={14} />
    </button>
  );
}

export function TransferProgress() {
  const lines = useAppState((state) => state.files.transferLines);
  const box = useRef<HTMLDivElement>(null);
  /** The place among the line buttons of a focused line that left, until the focus moved on. */
  const refocus = useRef<number | null>(null);
  const leave = useCallback((key: string) => {
    const buttons = Array.from(box.current?.querySelectorAll<HTMLElement>('button[data-line]') ?? []);
    const at = buttons.findIndex((button) => button === document.activeElement);
    if (at >= 0 && buttons[at]!.dataset.line === key) refocus.current = at;
    dismissLine(key);
  }, []);
  useLayoutEffect(() => {
    const at = refocus.current;
    if (at === null) return;
    refocus.current = null;
    const buttons = box.current?.querySelectorAll<HTMLElement>('button[data-line]') ?? [];
    const next = buttons[Math.min(at, buttons.length - 1)];
    if (next) next.focus();
    else focusMessageField();
  }, [lines]);
  const { shown, folded } = shownLines(lines);
  if (lines.length === 0) return null;
  return (
    <div className="transfer-lines" ref={box}>
      {shown.map((line) => (line.end === null
        ? <div key={line.key} className="transfer-progress"><FolderDown size={16} /> {lineText(line)}</div>
        : <EndedLine key={line.key} line={line} leave={leave} />))}
      {folded > 0 && <div className="transfer-more">{`Ещё передач: ${folded}`}</div>}
    </div>
  );
}
