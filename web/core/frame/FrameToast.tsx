import { CircleHelp, X } from 'lucide-react';
import { patchSlice } from '../store';

export function FrameToast({ toast }: { toast: string }) {
  return (
    <div className="toast" role="status" onClick={() => patchSlice('notice', { toast: '' })}>
      <CircleHelp size={18} />
      <span>{toast}</span>
      <X size={16} />
    </div>
  );
}
