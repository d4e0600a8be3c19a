// The full-window view of one chat picture, a dialog of its own over the page (and over the
// pins dialog it may be opened from): the focus stays on its close button and Escape closes it
// alone.
import { X } from 'lucide-react';
import { DialogFrame } from '../../core/dialog/DialogFrame';

export interface ImageViewerProps {
  src: string;
  onClose: () => void;
}

export function ImageViewer({ src, onClose }: ImageViewerProps) {
  return (
    <DialogFrame mask={null} className="chat-image-viewer" label="Просмотр изображения" onCancel={onClose} onClick={onClose}>
      <header>
        <span>Изображение</span>
        <button type="button" aria-label="Закрыть изображение" onClick={onClose}>
          <X size={24} />
        </button>
      </header>
      <img src={src} alt="Изображение на всё окно приложения" onClick={(event) => event.stopPropagation()} />
    </DialogFrame>
  );
}
