import type { DragEvent } from 'react';
import { Hash, Settings, Users, Volume2, Wifi, WifiOff } from 'lucide-react';
import type { PageFrameProps } from './frameProps';
import { BUILD_LINE, frameView, headingIcon, isOffline } from './frameModel';

type MainAreaProps = Pick<PageFrameProps,
  | 'homeView' | 'settingsOpen' | 'setSettingsOpen' | 'directContact' | 'setNavigationOpen' | 'networkStatus'
  | 'textRoom' | 'textRoomTitle' | 'screenPanelShown' | 'fileInputRef' | 'routeFiles' | 'handleFileInput'
  | 'regions'>;

function hasFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer.types).includes('Files');
}

export function MainArea(props: MainAreaProps) {
  const { homeView, networkStatus, regions } = props;
  const offline = isOffline(networkStatus);
  const icon = headingIcon(homeView, props.textRoom);
  const view = frameView(props.settingsOpen, homeView, props.directContact !== null);

  const onDrop = (event: DragEvent<HTMLElement>) => {
    // An inner handler (the direct-conversation panel) that took the drop has prevented it.
    if (event.defaultPrevented) return;
    const files = Array.from(event.dataTransfer.files);
    if (files.length === 0) return;
    event.preventDefault();
    void props.routeFiles(files);
  };

  return (
    <main
      className={props.screenPanelShown ? 'content with-screen-panel' : 'content'}
      onDragOver={(event) => { if (hasFiles(event)) event.preventDefault(); }}
      onDrop={onDrop}
    >
      <header className="topbar">
        <button
          type="button"
          className="mobile-navigation"
          title="Каналы и друзья"
          onClick={() => props.setNavigationOpen((open) => !open)}
        >
          ☰
        </button>
        <div className="heading">
          {icon === 'users' ? <Users size={20} /> : icon === 'hash' ? <Hash size={20} /> : <Volume2 size={20} />}
          {' '}
          {homeView ? 'Друзья' : props.textRoomTitle}
          <span className="bar-sep" />
          {' '}
          <small>{BUILD_LINE}</small>
        </div>
        <div className="actions">
          <span className="statusbadge">
            {offline ? <WifiOff size={15} /> : <Wifi size={15} />}
            {' '}
            {networkStatus}
          </span>
          <button type="button" title="Настройки" onClick={() => props.setSettingsOpen((open) => !open)}>
            <Settings size={19} />
          </button>
        </div>
      </header>
      {regions.screenRegions}
      <input type="file" hidden ref={props.fileInputRef} onChange={(event) => { void props.handleFileInput(event); }} />
      {view === 'settings' && regions.settingsPage}
      {view === 'direct' && regions.directPanel}
      {view === 'friends' && regions.friendsHome}
      {view === 'channel' && (
        <>
          {regions.channelChat}
          {regions.bottomControls}
          {regions.transferProgress}
        </>
      )}
    </main>
  );
}
