import { ContextMenu } from '../ContextMenu';
import type { PageFrameProps } from './frameProps';
import { Rail } from './Rail';
import { Sidebar } from './Sidebar';
import { MainArea } from './MainArea';
import { AndroidMicDialog, FrameToast } from './FrameDialogs';

/** The signed-in page: rail, sidebar, main area, and every region and dialog in its fixed order. */
export function PageFrame(props: PageFrameProps) {
  const { contextMenu, navigationOpen, regions } = props;

  const classes = ['app'];
  if (navigationOpen) classes.push('navigation-open');
  // Lets the sheet make room for the voice-connection bar without :has().
  if (props.voiceRoomId !== '') classes.push('with-connection-bar');

  return (
    <div className={classes.join(' ')}>
      {contextMenu !== null && (
        <ContextMenu
          key={`${contextMenu.title}:${contextMenu.x}:${contextMenu.y}`}
          x={contextMenu.x}
          y={contextMenu.y}
          title={contextMenu.title}
          items={contextMenu.items}
          close={() => props.setContextMenu(null)}
        />
      )}
      <Rail {...props} />
      <Sidebar {...props} />
      {navigationOpen && (
        <button
          type="button"
          className="navigation-backdrop"
          aria-label="Закрыть список каналов"
          onClick={() => props.setNavigationOpen(false)}
        />
      )}
      <MainArea {...props} />
      {regions.selfPreview}
      {regions.shareDialog}
      {regions.activityDialog}
      {regions.updateNotice}
      {regions.incomingCall}
      {props.androidMicDialog && <AndroidMicDialog {...props} />}
      {regions.activeConnection}
      {regions.voiceSwitchDialog}
      {regions.addParticipantsDialog}
      {regions.removeFriendDialog}
      {regions.sendFileDialog}
      {regions.incomingFileDialog}
      {regions.controlRequestDialog}
      {props.toast !== '' && <FrameToast toast={props.toast} setToast={props.setToast} />}
    </div>
  );
}
