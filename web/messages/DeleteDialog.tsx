// The confirmation before a message is deleted for everyone.
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import type { ChatMessage } from '../core/protocol';

export interface DeleteDialogProps {
  message: ChatMessage;
  busy: boolean;
  cancel: () => void;
  confirm: () => void;
}

export function DeleteDialog({ message, busy, cancel, confirm }: DeleteDialogProps) {
  const deleteRef = useRef<HTMLButtonElement>(null);
  useEffect(() => deleteRef.current?.focus(), []);
  return createPortal(
    <div className="modal-mask">
      <div
        className="modal" role="alertdialog" aria-modal="true" aria-label="Удалить сообщение?"
        onKeyDown={(event) => { if (event.key === 'Escape' && !busy) cancel(); }}
      >
        <h3>Удалить сообщение?</h3>
        <p>Сообщение удалится для всех участников, включая закрепление. Это действие нельзя отменить.</p>
        <div className="message-body delete-preview">{message.body}</div>
        <button type="button" className="outline" disabled={busy} onClick={cancel}>Отмена</button>
        <button type="button" className="danger" ref={deleteRef} disabled={busy} onClick={confirm}>Удалить</button>
      </div>
    </div>,
    document.body,
  );
}
