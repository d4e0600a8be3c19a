import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import { patchSlice, useAppState } from '../core/store';
import { removeFriend } from './contactActions';

/** The confirmation of a removal; its buttons close it, and Escape as "Отмена". */
export function RemoveFriendDialog() {
  const target = useAppState((state) => state.people.removeFriendTarget);
  const busy = useAppState((state) => state.people.removeBusy);
  if (target === null) return null;
  const cancel = () => patchSlice('people', { removeFriendTarget: null });
  return (
    <DialogFrame className="modal" onCancel={cancel}>
      <DialogTitle>Удалить из друзей?</DialogTitle>
      <p>Контакт исчезнет из списка у обоих пользователей. Существующие группы и серверы сохранятся.</p>
      <div className="modal-actions">
        <button type="button" className="outline" onClick={cancel}>
          Отмена
        </button>
        <button type="button" className="danger" disabled={busy} onClick={() => void removeFriend()}>
          Удалить
        </button>
      </div>
    </DialogFrame>
  );
}
