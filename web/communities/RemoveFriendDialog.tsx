import { patchSlice, useAppState } from '../core/store';
import { removeFriend } from './contactActions';

/** The confirmation of a removal; only its buttons close it. */
export function RemoveFriendDialog() {
  const target = useAppState((state) => state.people.removeFriendTarget);
  const busy = useAppState((state) => state.people.removeBusy);
  if (target === null) return null;
  return (
    <div className="modal-mask">
      <div className="modal">
        <h3>Удалить из друзей?</h3>
        <p>Контакт исчезнет из списка у обоих пользователей. Существующие группы и серверы сохранятся.</p>
        <div className="modal-actions">
          <button type="button" className="outline" onClick={() => patchSlice('people', { removeFriendTarget: null })}>
            Отмена
          </button>
          <button type="button" className="danger" disabled={busy} onClick={() => void removeFriend()}>
            Удалить
          </button>
        </div>
      </div>
    </div>
  );
}
