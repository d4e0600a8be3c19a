import { useEffect, useRef, useState } from 'react';
import { PageFrame } from './PageFrame';
import { installFileDropGuard } from './fileDropGuard';
import type { FrameBootstrap, FrameRegions, PageFrameProps } from './frameProps';

/* A stateful stand-in for the App, for tests and the browser test page: it keeps the items the
   frame reads as state and records every App action the frame calls. */

export const fixtureBootstrap: FrameBootstrap = {
  user: { id: 'u1', username: 'vera' },
  communities: [
    { id: 'c1', name: 'лес' },
    { id: 'c2', name: 'Q' },
    { id: 'c3', name: 'Третий сервер с очень длинным названием для проверки' },
    { id: 'c4', name: '🦊fox' },
    { id: 'c5', name: 'пятый' },
  ],
};

/** The items the stand-in keeps, typed as the frame reads them. */
export type FrameFixtureState = Pick<
  PageFrameProps,
  | 'settingsOpen'
  | 'homeView'
  | 'directContact'
  | 'navigationOpen'
  | 'workspace'
  | 'contextMenu'
  | 'androidMicDialog'
  | 'toast'
  | 'networkStatus'
  | 'voiceRoomId'
  | 'micOn'
  | 'micBusy'
  | 'deafened'
  | 'currentCall'
  | 'textRoom'
  | 'textRoomTitle'
  | 'screenPanelShown'
> & {
  activity: unknown[];
  activityOpen: boolean;
};

export const initialFixtureState: FrameFixtureState = {
  settingsOpen: false,
  homeView: false,
  directContact: null,
  navigationOpen: false,
  workspace: 'c1',
  contextMenu: null,
  androidMicDialog: false,
  toast: '',
  activity: [],
  activityOpen: false,
  networkStatus: 'Нет связи',
  voiceRoomId: '',
  micOn: false,
  micBusy: false,
  deafened: false,
  currentCall: null,
  textRoom: null,
  textRoomTitle: 'Выберите канал',
  screenPanelShown: false,
};

export type FrameCall = [name: string, ...args: unknown[]];

export interface FrameHarnessProps {
  initial?: Partial<FrameFixtureState>;
  regions?: FrameRegions;
  calls?: FrameCall[];
  bootstrap?: FrameBootstrap;
}

export function FrameHarness({ initial, regions = {}, calls = [], bootstrap = fixtureBootstrap }: FrameHarnessProps) {
  // The App installs the page-wide drop guard; the stand-in does the same.
  useEffect(() => installFileDropGuard(), []);
  const start = { ...initialFixtureState, ...initial };
  const [settingsOpen, setSettingsOpen] = useState(start.settingsOpen);
  const [homeView, setHomeView] = useState(start.homeView);
  const [directContact, setDirectContact] = useState(start.directContact);
  const [navigationOpen, setNavigationOpen] = useState(start.navigationOpen);
  const [workspace, setWorkspace] = useState(start.workspace);
  const [contextMenu, setContextMenu] = useState(start.contextMenu);
  const [androidMicDialog, setAndroidMicDialog] = useState(start.androidMicDialog);
  const [toast, setToast] = useState(start.toast);
  const [activityOpen, setActivityOpen] = useState(start.activityOpen);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const record = (name: string) => (...args: unknown[]) => { calls.push([name, ...args]); };

  return (
    <PageFrame
      bootstrap={bootstrap}
      settingsOpen={settingsOpen}
      setSettingsOpen={setSettingsOpen}
      homeView={homeView}
      setHomeView={setHomeView}
      directContact={directContact}
      setDirectContact={setDirectContact}
      navigationOpen={navigationOpen}
      setNavigationOpen={setNavigationOpen}
      workspace={workspace}
      contextMenu={contextMenu}
      setContextMenu={setContextMenu}
      androidMicDialog={androidMicDialog}
      setAndroidMicDialog={setAndroidMicDialog}
      toast={toast}
      setToast={setToast}
      activity={start.activity}
      setActivityOpen={setActivityOpen}
      networkStatus={start.networkStatus}
      voiceRoomId={start.voiceRoomId}
      micOn={start.micOn}
      micBusy={start.micBusy}
      deafened={start.deafened}
      currentCall={start.currentCall}
      textRoom={start.textRoom}
      textRoomTitle={start.textRoomTitle}
      screenPanelShown={start.screenPanelShown}
      fileInputRef={fileInputRef}
      selectWorkspace={(id) => {
        calls.push(['selectWorkspace', id]);
        setWorkspace(id);
        setNavigationOpen(false);
      }}
      openServerMenu={(event, id) => { calls.push(['openServerMenu', event.type, id]); }}
      handleMicToggle={record('handleMicToggle')}
      handleDeafenToggle={record('handleDeafenToggle')}
      logout={record('logout')}
      routeFiles={record('routeFiles')}
      handleFileInput={record('handleFileInput')}
      openAndroidSettings={async () => {
        calls.push(['openAndroidSettings']);
        throw new Error('not on Android');
      }}
      regions={{
        ...regions,
        activityDialog: activityOpen ? regions.activityDialog : null,
      }}
    />
  );
}
