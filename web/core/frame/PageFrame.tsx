import { useEffect, useLayoutEffect, useRef } from 'react';
import { ContextMenu } from '../ContextMenu';
import { keepFocusOnPage } from '../dialog/dialogStack';
import { landFocus } from '../dialog/focusLanding';
import { closeNavigation } from '../navigation';
import { patchSlice, useAppState } from '../store';
import { FrameToast } from './FrameToast';
import { MainArea } from './MainArea';
import { Overlays, type OwnOverlay } from './Overlays';
import { Rail } from './Rail';
import { Sidebar } from './Sidebar';

// The frame's own overlay among the registered ones: the toast, above every other overlay.
const TOAST_LAYER = 1000;

/**
 * When the narrow window's navigation folds (a channel or contact chosen in it, by Enter too)
 * with the focus inside it, the focus lands on the view instead of the page's body.
 */
function useFocusOutOfFoldedNavigation(navigationOpen: boolean): void {
  const wasOpen = useRef(navigationOpen);
  useLayoutEffect(() => {
    const folded = wasOpen.current && !navigationOpen;
    wasOpen.current = navigationOpen;
    if (!folded) return;
    const active = document.activeElement;
    const sidebar = document.querySelector('.sidebar');
    const hiddenInside = active !== null && sidebar !== null && sidebar.contains(active) && sidebar.getClientRects().length === 0;
    if (active === null || active === document.body || hiddenInside) landFocus();
  }, [navigationOpen]);
}

/** The signed-in page: rail, sidebar, main area, and the overlays by layer. */
export function PageFrame() {
  const navigationOpen = useAppState((state) => state.ui.navigationOpen);
  const contextMenu = useAppState((state) => state.ui.contextMenu);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const toast = useAppState((state) => state.notice.toast);
  useEffect(keepFocusOnPage, []);
  useFocusOutOfFoldedNavigation(navigationOpen);

  const own: OwnOverlay[] = [
    { key: 'toast', layer: TOAST_LAYER, node: toast !== '' && <FrameToast toast={toast} /> },
  ];
  const classes = ['app'];
  if (navigationOpen) classes.push('navigation-open');
  // Lets the sheet make room for the voice-connection bar without :has().
  if (voiceRoomId !== '') classes.push('with-connection-bar');

  return (
    <div className={classes.join(' ')}>
      {contextMenu !== null && (
        <ContextMenu
          key={`${contextMenu.title}:${contextMenu.x}:${contextMenu.y}`}
          x={contextMenu.x}
          y={contextMenu.y}
          title={contextMenu.title}
          items={contextMenu.items}
          close={() => patchSlice('ui', { contextMenu: null })}
        />
      )}
      <Rail />
      <Sidebar />
      {navigationOpen && (
        <button
          type="button"
          className="navigation-backdrop"
          aria-label="Закрыть список каналов"
          onClick={closeNavigation}
        />
      )}
      <MainArea />
      <Overlays own={own} />
    </div>
  );
}
