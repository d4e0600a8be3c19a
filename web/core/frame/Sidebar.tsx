import { LogOut } from 'lucide-react';
import { statusText } from '../connection';
import { Name } from '../Name';
import { flipActivity } from '../navigation';
import { useAppState } from '../store';
import { useFrameActions } from './frameActions';
import { BUILD_LINE, isOffline, sidebarTitle } from './frameModel';
import { Region } from './Region';

export function Sidebar() {
  const actions = useFrameActions();
  const bootstrap = useAppState((state) => state.account.bootstrap);
  const workspace = useAppState((state) => state.account.workspace);
  const homeView = useAppState((state) => state.ui.homeView);
  const status = useAppState((state) => state.link.status);
  const activityCount = useAppState((state) => state.activity.entries.length);
  if (bootstrap === null) return null;
  const title = sidebarTitle(bootstrap.communities, homeView, workspace);
  return (
    <aside className="sidebar">
      <div
        className="server-title"
        onContextMenu={(event) => {
          if (!homeView && workspace !== '') actions.openServerMenu(event, workspace);
        }}
      >
        {/* The home view's title is ours, not a typed name: it carries no title of its own. */}
        {homeView ? <span className="name">{title}</span> : <Name text={title} />}
      </div>
      <div className="sidebar-lists">
        <Region name="sidebarTop" />
        {homeView ? <Region name="sidebarHome" /> : <Region name="sidebarWorkspace" />}
      </div>
      {!homeView && <Region name="sidebarWorkspaceEnd" />}
      <div className="sidebar-bottom">
        <div className="connection">
          <span className={isOffline(status) ? 'online-dot offline' : 'online-dot'} />
          {statusText(status)}
        </div>
        <Region name="sidebarBottom" />
        <button type="button" className="activity-button" onClick={flipActivity}>
          События · {activityCount}
        </button>
        <div className="profile">
          <Region name="profileStart" />
          <div className="profile-text">
            <Name bold text={bootstrap.user.username} />
            <small>{BUILD_LINE}</small>
          </div>
          <button type="button" title="Выйти" onClick={() => actions.logout()}>
            <LogOut size={19} />
          </button>
        </div>
      </div>
    </aside>
  );
}
