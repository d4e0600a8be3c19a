import { useEffect } from 'react';
import { ContextMenu } from '../ContextMenu';
import { keepFocusOnPage } from '../dialog/dialogStack';
import { closeNavigation } from '../navigation';
import { patchSlice, useAppState } from '../store';
import { FrameToast } from './FrameToast';
import { MainArea } from './MainArea';
import { Overlays, type OwnOverlay } from './Overlays';
import { Rail } from './Rail';
import { Sidebar } from './Sidebar';

// The frame's own overlay among the registered ones: the toast, above every other overlay.
const TOAST_LAYER = 1000;

/** The signed-in page: rail, sidebar, main area, and the overlays by layer. */
export function PageFrame() {
  const navigationOpen = useAppState((state) => state.ui.navigationOpen);
  const contextMenu = useAppState((state) => state.ui.contextMenu);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const toast = useAppState((state) => state.notice.toast);
  useEffect(keepFocusOnPage, []);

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
