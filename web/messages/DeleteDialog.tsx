// The confirmation before a message is deleted for everyone.
import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import type { ChatMessage } from '../core/protocol';

export interface DeleteDialogProps {
  message: ChatMessage;
  busy: boolean;
  cancel: () => void;
  confirm: () => void;
}

/** Opens with the focus on "Удалить"; Escape cancels, except while the deletion runs. */
export function DeleteDialog({ message, busy, cancel, confirm }: DeleteDialogProps) {
  return (
    <DialogFrame className="modal" role="alertdialog" onCancel={busy ? undefined : cancel}>
      <DialogTitle>Удалить сообщение?</DialogTitle>
      <p>Сообщение удалится для всех участников, включая закрепление. Это действие нельзя отменить.</p>
      <div className="message-body delete-preview">{message.body}</div>
      <button type="button" className="outline" disabled={busy} onClick={cancel}>Отмена</button>
      <button type="button" className="danger" autoFocus disabled={busy} onClick={confirm}>Удалить</button>
    </DialogFrame>
  );
}
