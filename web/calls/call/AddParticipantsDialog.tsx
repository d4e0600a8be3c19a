// Invites further contacts into the current call; the ticks outlive a cancel.
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { Name } from '../../core/Name';
import { patchSlice, useAppState } from '../../core/store';
import { addCallParticipants } from './lifecycle';

function flipTick(id: string): void {
  patchSlice('calls', (calls) => ({
    addParticipantIds: calls.addParticipantIds.includes(id)
      ? calls.addParticipantIds.filter((ticked) => ticked !== id)
      : [...calls.addParticipantIds, id],
  }));
}

export function AddParticipantsDialog() {
  const open = useAppState((state) => state.calls.addDialogOpen);
  const ticked = useAppState((state) => state.calls.addParticipantIds);
  const contacts = useAppState((state) => state.account.contacts);
  const peerId = useAppState((state) => state.voice.currentCall?.peer.id);
  const busy = useAppState((state) => state.signIn.operationBusy);
  if (!open) return null;
  const offered = contacts.filter((contact) => contact.status === 'accepted' && contact.id !== peerId);
  const cancel = () => patchSlice('calls', { addDialogOpen: false });
  return (
    <DialogFrame className="modal" onCancel={cancel}>
      <DialogTitle>Добавить участников</DialogTitle>
      <p>Личная переписка останется между вами. Для общего разговора откроется группа.</p>
      {offered.map((contact) => (
        <label key={contact.id} className="check-row">
          <input type="checkbox" checked={ticked.includes(contact.id)} onChange={() => flipTick(contact.id)} />
          <Name text={contact.username} />
        </label>
      ))}
      <div className="modal-actions">
        <button type="button" onClick={cancel}>Отмена</button>
        <button type="button" className="primary" disabled={ticked.length === 0 || busy} onClick={() => void addCallParticipants()}>
          Пригласить в звонок
        </button>
      </div>
    </DialogFrame>
  );
}
