import { patchSlice, useAppState } from '../core/store';
import { handleShareToggle } from './shareActions';
import { ScreenViewer } from './ScreenViewer';

/** The own screen while sharing, floating at the top right; it can be folded. */
export function SelfPreview() {
  const ownPreview = useAppState((state) => state.screen.ownPreview);
  const previewHidden = useAppState((state) => state.screen.previewHidden);
  const sharing = useAppState((state) => state.screen.sharing);
  const mobile = useAppState((state) => state.host.platform === 'android');
  // The control banner's row above the main column pushes the preview down by its height.
  const controlled = useAppState((state) => state.control.grantedControl !== null);
  if (!ownPreview || !sharing) return null;
  return (
    <div className={controlled ? 'self-preview below-control-banner' : 'self-preview'}>
      <div>
        <b>● Вы показываете экран</b>
        <button type="button" className="preview-toggle" onClick={() => patchSlice('screen', { previewHidden: !previewHidden })}>
          {previewHidden ? 'Показать предпросмотр' : 'Скрыть'}
        </button>
        <button type="button" onClick={() => void handleShareToggle()}>Остановить</button>
      </div>
      {!previewHidden && <ScreenViewer stream={ownPreview} label="Ваш экран · предпросмотр" mobile={mobile} />}
    </div>
  );
}
