import { CircleHelp, X } from 'lucide-react';
import { patchSlice } from '../store';
import { useFrameActions } from './frameActions';

/** Shown when the microphone failed on Android: the user is sent to the app's settings. */
export function AndroidMicDialog() {
  const { openAndroidSettings } = useFrameActions();
  const close = () => patchSlice('ui', { androidMicDialog: false });
  const openSettings = () => {
    // The answer and any failure are ignored; the dialog closes at once either way.
    Promise.resolve().then(openAndroidSettings).catch(() => undefined);
    close();
  };
  return (
    <div className="modal-mask">
      <div className="modal">
        <h3>Доступ к микрофону</h3>
        <p>Разрешите микрофон в настройках приложения, затем повторите звонок.</p>
        <div className="modal-actions">
          <button type="button" onClick={close}>Закрыть</button>
          <button type="button" className="primary" onClick={openSettings}>Открыть настройки Android</button>
        </div>
      </div>
    </div>
  );
}

export function FrameToast({ toast }: { toast: string }) {
  return (
    <div className="toast" role="status" onClick={() => patchSlice('notice', { toast: '' })}>
      <CircleHelp size={18} />
      <span>{toast}</span>
      <X size={16} />
    </div>
  );
}
