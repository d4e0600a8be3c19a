// The picker at the top of the sidebar: communities and group calls, their dialogs and the
// server menu.
import { Suspense, useEffect, type MouseEvent } from 'react';
import { ChevronDown } from 'lucide-react';
import { ContextMenu } from '../core/ContextMenu';
import { lazyComponent } from '../core/lazyComponent';
import { menuAnchor } from '../core/contextMenu';
import { Name } from '../core/Name';
import { appStore, patchSlice, useAppState } from '../core/store';
import { onWindowEvent } from '../core/windowEvents';
import { SERVER_MENU_EVENT, WORKSPACE_CREATE_EVENT } from './windowEvents';
import { selectChannel } from '../core/navigation';
import { reloadWorkspace } from '../core/workspace';
import { callShownName, groupCalls } from './callNames';
import { serverMenuItems } from './serverMenu';
import { WorkspaceDialog } from './WorkspaceDialog';
import { loadCallLabels, manageCall, openDialog, selectFromNav } from './workspaceActions';

const MENU_GAP = 4;
const ServerSettings = lazyComponent(async () => (await import('./ServerSettings')).ServerSettings);

/** The community menu at the pointer, or a little below its button. */
function openMenu(event: MouseEvent<HTMLElement>, id: string): void {
  const anchor = menuAnchor(event);
  if (!anchor) return;
  const y = event.type === 'contextmenu' ? anchor.y : anchor.y + MENU_GAP;
  patchSlice('workspaceNav', { menuRequest: { id, x: anchor.x, y } });
}

function useNavEvents(): void {
  useEffect(() => {
    const stopCreate = onWindowEvent(WORKSPACE_CREATE_EVENT, () => openDialog('create'));
    const stopMenu = onWindowEvent(SERVER_MENU_EVENT, (detail) => {
      if (!detail) return;
      const listed = (appStore.getState().account.bootstrap?.communities ?? []).some((community) => community.id === detail.id);
      if (!listed) return;
      if (typeof detail.tab === 'string' && detail.tab !== '') {
        patchSlice('workspaceNav', { settingsRequest: { id: detail.id, tab: detail.tab } });
      } else {
        patchSlice('workspaceNav', { menuRequest: { id: detail.id, x: detail.x, y: detail.y } });
      }
    });
    return () => {
      stopCreate();
      stopMenu();
    };
  }, []);
}

export function WorkspaceNav() {
  const data = useAppState((state) => state.account.bootstrap);
  const workspace = useAppState((state) => state.account.workspace);
  const homeView = useAppState((state) => state.ui.homeView);
  const menuRequest = useAppState((state) => state.workspaceNav.menuRequest);
  const labelsUser = useAppState((state) => state.workspaceNav.labelsUser);
  const storedLabels = useAppState((state) => state.workspaceNav.callLabels);
  const dialogMode = useAppState((state) => state.workspaceNav.dialogMode);
  const settingsRequest = useAppState((state) => state.workspaceNav.settingsRequest);
  const ownId = data?.user.id ?? '';
  useNavEvents();
  useEffect(() => {
    if (ownId !== '') void loadCallLabels(ownId);
  }, [ownId]);
  if (!data) return null;

  const labels = labelsUser === ownId ? storedLabels : {};
  const selected = homeView ? '' : workspace;
  const calls = groupCalls(data.calls);
  const selectedCommunity = data.communities.find((community) => community.id === selected);
  const selectedCall = calls.find((call) => `call:${call.id}` === selected);
  const menuCommunity = menuRequest ? data.communities.find((community) => community.id === menuRequest.id) : undefined;
  const settingsCommunity = settingsRequest ? data.communities.find((community) => community.id === settingsRequest.id) : undefined;
  const known = selected === '' || selectedCommunity !== undefined || selectedCall !== undefined;

  return (
    <>
      {menuRequest && menuCommunity && (
        <ContextMenu
          key={`${menuRequest.id}:${menuRequest.x}:${menuRequest.y}`}
          x={menuRequest.x}
          y={menuRequest.y}
          title={menuCommunity.name}
          items={serverMenuItems(menuCommunity, (request) => patchSlice('workspaceNav', { settingsRequest: request }))}
          close={() => patchSlice('workspaceNav', { menuRequest: null })}
        />
      )}
      {settingsRequest && settingsCommunity && (
        <Suspense fallback={null}><ServerSettings
          key={settingsCommunity.id}
          data={data}
          community={settingsCommunity}
          initialTab={settingsRequest.tab}
          initialDanger={settingsRequest.danger === true}
          refresh={reloadWorkspace}
          choose={selectChannel}
          close={() => patchSlice('workspaceNav', { settingsRequest: null })}
          onRemoved={() => { if (selected === settingsCommunity.id) selectFromNav(''); }}
        /></Suspense>
      )}
      <div className="workspace-nav">
        <label className="workspace-label">
          Серверы и звонки
          <select
            aria-label="Выбрать сервер или звонок"
            value={known ? selected : ''}
            onChange={(event) => selectFromNav(event.target.value)}
          >
            <option value="">Выберите сервер или звонок</option>
            {data.communities.map((community) => <option key={community.id} value={community.id}>{community.name}</option>)}
            {calls.map((call) => (
              <option key={call.id} value={`call:${call.id}`}>{callShownName(call, labels, ownId, true)}</option>
            ))}
          </select>
        </label>
        <div className="workspace-buttons">
          <button type="button" onClick={() => openDialog('create')}>Создать сервер</button>
          <button type="button" onClick={() => openDialog('join')}>Присоединиться</button>
          <button type="button" onClick={() => openDialog('call')}>Групповой звонок</button>
        </div>
        {!selectedCommunity && calls.length > 0 && (
          <div className="workspace-call-list">
            <h4>ЗВОНКИ</h4>
            {calls.map((call) => (
              <button key={call.id} type="button" onClick={() => selectFromNav(`call:${call.id}`)}>
                ◉ <Name text={callShownName(call, labels, ownId, false)} />
              </button>
            ))}
          </div>
        )}
        {selectedCommunity && (
          <button
            type="button"
            className="workspace-manage server-menu-trigger"
            aria-label={`Меню сервера ${selectedCommunity.name}`}
            aria-haspopup="menu"
            onClick={(event) => openMenu(event, selectedCommunity.id)}
            onContextMenu={(event) => openMenu(event, selectedCommunity.id)}
          >
            <Name text={selectedCommunity.name} />
            <ChevronDown size={18} />
          </button>
        )}
        {selectedCall && (
          <>
            <small className="muted-pad">История звонка хранится на этом устройстве</small>
            <button type="button" className="workspace-manage" onClick={() => manageCall(selectedCall)}>
              Покинуть / удалить звонок
            </button>
          </>
        )}
      </div>
      {dialogMode !== null && <WorkspaceDialog selectedCommunityName={selectedCommunity?.name} />}
    </>
  );
}
