import type { DragEvent } from 'react';
import { Hash, Settings, Users, Volume2, Wifi, WifiOff } from 'lucide-react';
import { statusText } from '../connection';
import { Name } from '../Name';
import { viewHeading } from '../dialog/focusLanding';
import { entries } from '../registry';
import { flipNavigation, flipSettings } from '../navigation';
import { useAppState } from '../store';
import { fileInputRef } from './fileInput';
import { useFrameActions } from './frameActions';
import { BUILD_LINE, frameView, headingIcon, isOffline } from './frameModel';
import { Region } from './Region';

function hasFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer.types).includes('Files');
}

export function MainArea() {
  const actions = useFrameActions();
  const homeView = useAppState((state) => state.ui.homeView);
  const settingsOpen = useAppState((state) => state.ui.settingsOpen);
  const hasDirectContact = useAppState((state) => state.ui.directContact !== null);
  const status = useAppState((state) => state.link.status);
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const screenPanelShown = useAppState((state) => entries().screen?.screenPanelShown?.(state) ?? false);

  const textRoom = rooms?.find((room) => room.id === shownTextRoomId) ?? null;
  const offline = isOffline(status);
  const icon = headingIcon(homeView, textRoom);
  const view = frameView(settingsOpen, homeView, hasDirectContact);
  const headingText = homeView ? 'Друзья' : textRoom?.name || 'Выберите канал';
  // The sheet lays the own preview out by what the column shows, without :has().
  const classes = ['content'];
  if (screenPanelShown) classes.push('with-screen-panel');
  if (view === 'direct') classes.push('with-direct-panel');

  const onDrop = (event: DragEvent<HTMLElement>) => {
    // An inner handler (the direct-conversation panel) that took the drop has prevented it.
    if (event.defaultPrevented) return;
    const files = Array.from(event.dataTransfer.files);
    if (files.length === 0) return;
    event.preventDefault();
    actions.routeFiles(files);
  };

  return (
    <main
      className={classes.join(' ')}
      onDragOver={(event) => { if (hasFiles(event)) event.preventDefault(); }}
      onDrop={onDrop}
    >
      <header className="topbar">
        <button type="button" className="mobile-navigation" title="Каналы и друзья" aria-label="Каналы и друзья" onClick={flipNavigation}>
          ☰
        </button>
        <div className="heading" {...viewHeading}>
          {icon === 'users' ? <Users size={20} /> : icon === 'hash' ? <Hash size={20} /> : <Volume2 size={20} />}
          {' '}
          <Name text={headingText} />
          <span className="bar-sep" />
          {' '}
          <small>{BUILD_LINE}</small>
        </div>
        <div className="actions">
          <span className="statusbadge">
            {offline ? <WifiOff size={15} /> : <Wifi size={15} />}
            {' '}
            {statusText(status)}
          </span>
          <button type="button" title="Настройки" onClick={flipSettings}>
            <Settings size={19} />
          </button>
        </div>
      </header>
      <Region name="mainTop" />
      <input type="file" hidden ref={fileInputRef} onChange={actions.handleFileInput} />
      {view === 'settings' && <Region name="settingsView" />}
      {view === 'direct' && <Region name="directView" />}
      {view === 'friends' && <Region name="friendsView" />}
      {view === 'channel' && (
        <>
          <Region name="channelView" />
          <Region name="channelBar" />
          <Region name="channelFooter" />
        </>
      )}
    </main>
  );
}
