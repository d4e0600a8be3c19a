import type { CSSProperties } from 'react';
import { Headphones, Mic, MicOff, Plus, Settings, VolumeX } from 'lucide-react';
import { askCreateWorkspace, flipSettings, leaveHome, showHome } from '../navigation';
import { useAppState } from '../store';
import { useFrameActions } from './frameActions';
import { communityColor, micButtonEnabled, railInitials, soundButtonEnabled } from './frameModel';

export function Rail() {
  const actions = useFrameActions();
  const communities = useAppState((state) => state.account.bootstrap?.communities);
  const workspace = useAppState((state) => state.account.workspace);
  const homeView = useAppState((state) => state.ui.homeView);
  const voice = useAppState((state) => state.voice);
  const { micOn, deafened } = voice;

  const openCommunity = (id: string) => {
    if (workspace !== id) actions.selectWorkspace(id);
    leaveHome();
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
      {(communities ?? []).map((community, position) => (
        <button
          key={community.id}
          type="button"
          className={!homeView && workspace === community.id ? 'server-icon selected' : 'server-icon'}
          style={{ '--server-color': communityColor(position) } as CSSProperties}
          title={community.name}
          aria-label={`Сервер ${community.name}`}
          onClick={() => openCommunity(community.id)}
          onContextMenu={(event) => actions.openServerMenu(event, community.id)}
        >
          {railInitials(community.name)}
        </button>
      ))}
      <button type="button" className="server-icon add-server" title="Серверы: создать или присоединиться" onClick={askCreateWorkspace}>
        <Plus size={24} />
      </button>
      <div className="rail-spacer" />
      <button
        type="button"
        className={micOn ? 'rail-audio' : 'rail-audio is-muted'}
        aria-label={micOn ? 'Выключить микрофон' : 'Включить микрофон'}
        aria-pressed={micOn}
        disabled={!micButtonEnabled(voice)}
        onClick={() => actions.toggleMicrophone()}
      >
        {micOn ? <Mic size={20} /> : <MicOff size={20} />}
      </button>
      <button
        type="button"
        className={deafened ? 'rail-audio is-muted' : 'rail-audio'}
        aria-label={deafened ? 'Включить звук' : 'Выключить звук'}
        aria-pressed={deafened}
        disabled={!soundButtonEnabled(voice)}
        onClick={() => actions.toggleDeafen()}
      >
        {deafened ? <VolumeX size={20} /> : <Headphones size={20} />}
      </button>
      <button type="button" title="Настройки" onClick={flipSettings}>
        <Settings size={20} />
      </button>
    </aside>
  );
}
