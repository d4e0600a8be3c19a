// The one transfer status line; a click anywhere on it clears it.
import { FolderDown, X } from 'lucide-react';
import { useAppState } from '../../core/store';
import { clearStatus } from './fileActions';

export function TransferProgress() {
  const status = useAppState((state) => state.files.transferStatus);
  if (status === '') return null;
  return (
    <div className="transfer-progress" onClick={clearStatus}>
      <FolderDown size={16} /> {status} <X size={14} />
    </div>
  );
}
