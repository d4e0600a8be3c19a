import { ContextMenu } from '../ContextMenu';
import { closeNavigation } from '../navigation';
import { patchSlice, useAppState } from '../store';
import { AndroidMicDialog, FrameToast } from './FrameDialogs';
import { MainArea } from './MainArea';
import { Rail } from './Rail';
import { Region } from './Region';
import { Sidebar } from './Sidebar';

/** The signed-in page: rail, sidebar, main area, and every region and dialog in its fixed order. */
export function PageFrame() {
  const navigationOpen = useAppState((state) => state.ui.navigationOpen);
  const contextMenu = useAppState((state) => state.ui.contextMenu);
  const androidMicDialog = useAppState((state) => state.ui.androidMicDialog);
  const voiceRoomId = useAppState((state) => state.voice.voiceRoomId);
  const toast = useAppState((state) => state.notice.toast);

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
      <Region name="selfPreview" />
      <Region name="shareDialog" />
      <Region name="activityDialog" />
      <Region name="updateNotice" />
      <Region name="incomingCall" />
      {androidMicDialog && <AndroidMicDialog />}
      <Region name="activeConnection" />
      <Region name="voiceSwitchDialog" />
      <Region name="addParticipantsDialog" />
      <Region name="removeFriendDialog" />
      <Region name="sendFileDialog" />
      <Region name="incomingFileDialog" />
      <Region name="controlRequestDialog" />
      {toast !== '' && <FrameToast toast={toast} />}
    </div>
  );
}
