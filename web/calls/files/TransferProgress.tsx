// The transfers' lines, one per transfer; a click anywhere on a line, or Enter on it, dismisses it.
import { FolderDown, X } from 'lucide-react';
import { useAppState } from '../../core/store';
import { dismissLine } from './fileActions';
import { lineText } from './transferLines';

export function TransferProgress() {
  const lines = useAppState((state) => state.files.transferLines);
  return (
    <>
      {lines.map((line) => (
        <button key={line.key} type="button" className="transfer-progress" onClick={() => dismissLine(line.key)}>
          <FolderDown size={16} /> {lineText(line)} <X size={14} />
        </button>
      ))}
    </>
  );
}
