import { CircleHelp, X } from 'lucide-react';
import type { PageFrameProps } from './frameProps';

type AndroidMicDialogProps = Pick<PageFrameProps, 'setAndroidMicDialog' | 'openAndroidSettings'>;

/** Shown when the microphone failed on Android: the user is sent to the app's settings. */
export function AndroidMicDialog({ setAndroidMicDialog, openAndroidSettings }: AndroidMicDialogProps) {
  const openSettings = () => {
    // The answer and any failure are ignored; the dialog closes at once either way.
    Promise.resolve().then(openAndroidSettings).catch(() => undefined);
    setAndroidMicDialog(false);
  };
  return (
    <div className="modal-mask">
      <div className="modal">
        <h3>Доступ к микрофону</h3>
        <p>Разрешите микрофон в настройках приложения, затем повторите звонок.</p>
        <div className="modal-actions">
          <button type="button" onClick={() => setAndroidMicDialog(false)}>Закрыть</button>
          <button type="button" className="primary" onClick={openSettings}>Открыть настройки Android</button>
        </div>
      </div>
    </div>
  );
}

export function FrameToast({ toast, setToast }: Pick<PageFrameProps, 'toast' | 'setToast'>) {
  return (
    <div className="toast" role="status" onClick={() => setToast('')}>
      <CircleHelp size={18} />
      <span>{toast}</span>
      <X size={16} />
    </div>
  );
}
