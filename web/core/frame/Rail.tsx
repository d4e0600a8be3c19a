import type { CSSProperties } from 'react';
import { Plus, Settings } from 'lucide-react';
import { askCreateWorkspace, flipSettings, leaveHome, showHome } from '../navigation';
import { useAppState } from '../store';
import { useFrameActions } from './frameActions';
import { communityColor, railInitials } from './frameModel';
import { Region } from './Region';

export function Rail() {
  const actions = useFrameActions();
  const communities = useAppState((state) => state.account.bootstrap?.communities);
  const workspace = useAppState((state) => state.account.workspace);
  const homeView = useAppState((state) => state.ui.homeView);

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
      <Region name="railEnd" />
      <button type="button" title="Настройки" onClick={flipSettings}>
        <Settings size={20} />
      </button>
    </aside>
  );
}
