import type { CSSProperties } from 'react';
import { Headphones, Mic, MicOff, Plus, Settings, VolumeX } from 'lucide-react';
import type { PageFrameProps } from './frameProps';
import {
  WORKSPACE_CREATE_EVENT, communityColor, micButtonEnabled, railInitials, soundButtonEnabled,
} from './frameModel';

type RailProps = Pick<PageFrameProps,
  | 'bootstrap' | 'homeView' | 'setHomeView' | 'setSettingsOpen' | 'setDirectContact' | 'setNavigationOpen'
  | 'workspace' | 'selectWorkspace' | 'openServerMenu' | 'voiceRoomId' | 'micOn' | 'micBusy' | 'deafened'
  | 'currentCall' | 'handleMicToggle' | 'handleDeafenToggle'>;

export function Rail(props: RailProps) {
  const { homeView, workspace, micOn, deafened } = props;

  const showHome = () => {
    props.setDirectContact(null);
    props.setHomeView(true);
    props.setSettingsOpen(false);
    props.setNavigationOpen(false);
  };

  const openCommunity = (id: string) => {
    if (workspace !== id) props.selectWorkspace(id);
    props.setHomeView(false);
    props.setSettingsOpen(false);
  };

  const createOrJoin = () => {
    props.setHomeView(false);
    props.setNavigationOpen(true);
    window.dispatchEvent(new CustomEvent(WORKSPACE_CREATE_EVENT));
  };

  return (
    <aside className="rail">
      <button
        type="button"
        className={homeView ? 'server-icon home-icon selected' : 'server-icon home-icon'}
        title="Друзья и звонки"
        onClick={showHome}
      >
        <img src="/vanel.svg" alt="Quorvane" />
      </button>
      <div className="rail-divider" />
      {props.bootstrap.communities.map((community, position) => (
        <button
          key={community.id}
          type="button"
          className={!homeView && workspace === community.id ? 'server-icon selected' : 'server-icon'}
          style={{ '--server-color': communityColor(position) } as CSSProperties}
          title={community.name}
          aria-label={`Сервер ${community.name}`}
          onClick={() => openCommunity(community.id)}
          onContextMenu={(event) => props.openServerMenu(event, community.id)}
        >
          {railInitials(community.name)}
        </button>
      ))}
      <button type="button" className="server-icon add-server" title="Серверы: создать или присоединиться" onClick={createOrJoin}>
        <Plus size={24} />
      </button>
      <div className="rail-spacer" />
      <button
        type="button"
        className={micOn ? 'rail-audio' : 'rail-audio is-muted'}
        aria-label={micOn ? 'Выключить микрофон' : 'Включить микрофон'}
        aria-pressed={micOn}
        disabled={!micButtonEnabled(props)}
        onClick={() => { void props.handleMicToggle(); }}
      >
        {micOn ? <Mic size={20} /> : <MicOff size={20} />}
      </button>
      <button
        type="button"
        className={deafened ? 'rail-audio is-muted' : 'rail-audio'}
        aria-label={deafened ? 'Включить звук' : 'Выключить звук'}
        aria-pressed={deafened}
        disabled={!soundButtonEnabled(props)}
        onClick={() => { void props.handleDeafenToggle(); }}
      >
        {deafened ? <VolumeX size={20} /> : <Headphones size={20} />}
      </button>
      <button type="button" title="Настройки" onClick={() => props.setSettingsOpen((open) => !open)}>
        <Settings size={20} />
      </button>
    </aside>
  );
}
