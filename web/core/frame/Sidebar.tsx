import { LogOut } from 'lucide-react';
import type { PageFrameProps } from './frameProps';
import { BUILD_LINE, isOffline, sidebarTitle } from './frameModel';

type SidebarProps = Pick<PageFrameProps,
  | 'bootstrap' | 'homeView' | 'workspace' | 'openServerMenu' | 'networkStatus' | 'activity'
  | 'setActivityOpen' | 'logout' | 'regions'>;

export function Sidebar(props: SidebarProps) {
  const { bootstrap, homeView, workspace, networkStatus, regions } = props;
  return (
    <aside className="sidebar">
      <div
        className="server-title"
        onContextMenu={(event) => {
          if (!homeView && workspace !== '') props.openServerMenu(event, workspace);
        }}
      >
        <span>{sidebarTitle(bootstrap, homeView, workspace)}</span>
      </div>
      {regions.workspaceNav}
      {homeView ? regions.homeSidebar : regions.workspaceSidebar}
      <div className="sidebar-bottom">
        <div className="connection">
          <span className={isOffline(networkStatus) ? 'online-dot offline' : 'online-dot'} />
          {networkStatus}
        </div>
        {regions.presencePicker}
        <button type="button" className="activity-button" onClick={() => props.setActivityOpen((open) => !open)}>
          События · {props.activity.length}
        </button>
        <div className="profile">
          {regions.avatar}
          <div className="profile-text">
            <b>{bootstrap.user.username}</b>
            <small>{BUILD_LINE}</small>
          </div>
          <button type="button" title="Выйти" onClick={() => { void props.logout(); }}>
            <LogOut size={19} />
          </button>
        </div>
      </div>
    </aside>
  );
}
