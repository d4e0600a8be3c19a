// The full-window view of one chat picture. While it is shown it owns the keyboard: Escape is
// taken ahead of every other key handler of the page (a viewer opened over a dialog closes
// alone) and Tab keeps the focus on the close button.
import { X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';

export interface ImageViewerProps {
  src: string;
  /** Kept the same between renders: a new one would move the focus again. */
  onClose: () => void;
}

export function ImageViewer({ src, onClose }: ImageViewerProps) {
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const before = document.activeElement;
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopImmediatePropagation();
        onClose();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        closeButton.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      if (before instanceof HTMLElement && document.contains(before)) before.focus();
    };
  }, [onClose]);

  return createPortal(
    <div className="chat-image-viewer" role="dialog" aria-modal="true" aria-label="Просмотр изображения" onClick={onClose}>
      <header>
        <span>Изображение</span>
        <button type="button" ref={closeButton} aria-label="Закрыть изображение" onClick={onClose}>
          <X size={24} />
        </button>
      </header>
      <img src={src} alt="Изображение на всё окно приложения" onClick={(event) => event.stopPropagation()} />
    </div>,
    document.body,
  );
}
