// Shown when the microphone failed on Android: the user is sent to the app's settings.
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { useFrameActions } from '../../core/frame/frameActions';
import { patchSlice, useAppState } from '../../core/store';

const close = () => patchSlice('calls', { androidMicDialog: false });

export function AndroidMicDialog() {
  const open = useAppState((state) => state.calls.androidMicDialog);
  const { openAndroidSettings } = useFrameActions();
  if (!open) return null;
  const openSettings = () => {
    // The answer and any failure are ignored; the dialog closes at once either way.
    Promise.resolve().then(openAndroidSettings).catch(() => undefined);
    close();
  };
  return (
    <DialogFrame className="modal" onCancel={close}>
      <DialogTitle>Доступ к микрофону</DialogTitle>
      <p>Разрешите микрофон в настройках приложения, затем повторите звонок.</p>
      <div className="modal-actions">
        <button type="button" onClick={close}>Закрыть</button>
        <button type="button" className="primary" onClick={openSettings}>Открыть настройки Android</button>
      </div>
    </DialogFrame>
  );
}
