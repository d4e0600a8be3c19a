import { patchSlice, useAppState } from '../core/store';
import { useUpdateState, type UpdateState } from './updateState';

/** Whether the new-version notice shows over the main layout. */
export function noticeVisible(state: UpdateState, presence: string, dismissed: string, settingsOpen: boolean): boolean {
  return (state.phase === 'ready' || state.phase === 'downloading')
    && presence !== 'dnd'
    && dismissed !== state.version
    && !settingsOpen;
}

/** The card that tells of a version downloading or ready, until dismissed for that version. */
export function UpdateNotice() {
  const state = useUpdateState();
  const presence = useAppState((s) => s.account.presence);
  const dismissed = useAppState((s) => s.desktop.dismissedUpdateVersion);
  const settingsOpen = useAppState((s) => s.ui.settingsOpen);
  if (!noticeVisible(state, presence, dismissed, settingsOpen)) return null;
  const dismiss = () => patchSlice('desktop', { dismissedUpdateVersion: state.version ?? '' });

  return (
    <div className="update-notice" role="status">
      <b>Доступна новая версия Quorvane {state.version}</b>
      <p>{state.phase === 'ready' ? 'Обновление загружено. Установите его, когда будете готовы.' : 'Обновление загружается в фоне.'}</p>
      <button
        type="button"
        onClick={() => {
          patchSlice('ui', { settingsOpen: true });
          dismiss();
        }}
      >
        Открыть обновления
      </button>
      <button type="button" onClick={dismiss}>Позже</button>
    </div>
  );
}
