import { useEffect, useState, type ReactNode } from 'react';
import type { ConnectionStatus } from '../core/connection';
import type { ContextMenuState } from '../core/contextMenu';
import type { Bootstrap, Room, User } from '../core/protocol';
import { isOverlay, registerSubsystem, type RegionName, type Regions, type Subsystem } from '../core/registry';
import { appStore, patchSlice, resetStore, useAppState, type AppState, type SliceKey } from '../core/store';
import { PageFrame } from '../core/frame/PageFrame';
import { installFileDropGuard } from '../core/frame/fileDropGuard';
import { FrameActionsContext, type FrameActions } from '../core/frame/frameActions';
import { coreSubsystem } from '../core/coreSubsystem';
import { audio } from '../audio';
import { calls } from '../calls';
import { audioSlice } from '../audio/audioSettings';
import { filesSlice } from '../calls/files/filesSlice';
import { voiceSlice } from '../calls/voiceSlice';
import { communities } from '../communities';
import { desktopSubsystem } from '../desktop';
import { messages } from '../messages';
import { controlSubsystem, screenPanelShown, screenSubsystem } from '../screen';

/* A stand-in for the App, for tests and the browser test page: it puts the items the frame
   reads into the store, shows test markup in the regions and records every App action the
   frame calls. */

export const fixtureBootstrap: Bootstrap = {
  user: { id: 'u1', username: 'vera' },
  iceServers: [],
  contacts: [],
  rooms: [],
  calls: [],
  communities: [
    { id: 'c1', name: 'лес' },
    { id: 'c2', name: 'Q' },
    { id: 'c3', name: 'Третий сервер с очень длинным названием для проверки' },
    { id: 'c4', name: '🦊fox' },
    { id: 'c5', name: 'пятый' },
  ].map((community) => ({
    ...community, role: 'member', manage_channels: false, invite_members: false, kick_members: false,
    rename_server: false, manage_messages: false,
  })),
};

/** The items the stand-in puts into the store, as the frame shows them. */
export interface FrameFixtureState {
  settingsOpen: boolean;
  homeView: boolean;
  directContact: User | null;
  navigationOpen: boolean;
  workspace: string;
  contextMenu: ContextMenuState | null;
  androidMicDialog: boolean;
  toast: string;
  activity: unknown[];
  activityOpen: boolean;
  networkStatus: ConnectionStatus;
  voiceRoomId: string;
  micOn: boolean;
  micBusy: boolean;
  deafened: boolean;
  currentCall: { callId?: string; sessionId?: string; peer?: User; state: string } | null;
  /** The shown text room; the frame names it in the top bar. */
  textRoom: Pick<Room, 'id' | 'name' | 'kind' | 'community_id' | 'call_id'> | null;
  screenPanelShown: boolean;
  /** Peers whose shared screen has arrived (the screen panel's own peer aside). */
  sharingPeers: string[];
  /** Further fields of any slice, merged in last. */
  slices: { [K in SliceKey]?: Partial<AppState[K]> };
}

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
  networkStatus: 'offline',
  voiceRoomId: '',
  micOn: false,
  micBusy: false,
  deafened: false,
  currentCall: null,
  sharingPeers: [],
  textRoom: null,
  screenPanelShown: false,
  slices: {},
};

/**
 * The calls subsystem's microphone, sound and push-to-talk buttons in the rail and the bar and its
 * recipient list and file button in the bar, over its own voice's and files' slices and the audio
 * settings (the push-to-talk mode) and without its overlays: the fixture pages that show the frame
 * plug it in.
 */
export const voiceButtons: Subsystem = {
  name: 'voice-buttons',
  slices: [voiceSlice, filesSlice, audioSlice],
  regions: {
    railEnd: calls.regions!.railEnd!, barLeft: calls.regions!.barLeft!, barLeftEnd: calls.regions!.barLeftEnd!,
    barRight: calls.regions!.barRight!,
  },
  // The bar makes room for the push-to-talk button as on the page.
  entries: { calls: { pushToTalkShown: calls.entries!.calls!.pushToTalkShown! } },
};

export type FrameRegions = Partial<Record<RegionName, ReactNode>>;

export type FrameCall = [name: string, ...args: unknown[]];

export interface FrameHarnessProps {
  initial?: Partial<FrameFixtureState>;
  regions?: FrameRegions;
  calls?: FrameCall[];
  bootstrap?: Bootstrap;
}

function fillStore(start: FrameFixtureState, bootstrap: Bootstrap): void {
  resetStore();
  const state = appStore.getState();
  const rooms = start.textRoom ? [...bootstrap.rooms, start.textRoom as Room] : bootstrap.rooms;
  appStore.setState({
    account: { ...state.account, bootstrap: { ...bootstrap, rooms }, workspace: start.workspace },
    ui: {
      settingsOpen: start.settingsOpen, homeView: start.homeView, directContact: start.directContact,
      navigationOpen: start.navigationOpen, contextMenu: start.contextMenu, activityOpen: start.activityOpen,
    },
    notice: { toast: start.toast },
    activity: { entries: start.activity as never[] },
    link: { ...state.link, status: start.networkStatus },
    room: { ...state.room, voiceRoomId: start.voiceRoomId },
    chat: { ...state.chat, shownTextRoomId: start.textRoom?.id ?? '' },
    // The own voice, on pages that plug the calls subsystem's slice in.
    ...('voice' in state && {
      voice: {
        ...state.voice, micOn: start.micOn, micBusy: start.micBusy, deafened: start.deafened,
        currentCall: start.currentCall && { callId: '', sessionId: '', peer: { id: '', username: '' }, ...start.currentCall },
      },
    }),
  });
  // The Android microphone dialog, on pages that plug the call lifecycle's slice in.
  if ('calls' in appStore.getState()) patchSlice('calls', { androidMicDialog: start.androidMicDialog });
  // The received screens, on pages that plug the screen subsystem's slice in.
  if ('screen' in appStore.getState()) {
    const peers = [...(start.screenPanelShown ? ['peer'] : []), ...start.sharingPeers];
    patchSlice('screen', { screenStreams: new Map(peers.map((id) => [id, new MediaStream()])) });
  }
  for (const [key, part] of Object.entries(start.slices) as [SliceKey, object][]) patchSlice(key, part);
}

/** The test's activity-dialog markup, shown while the list is open, as the App shows its dialog. */
function whileActivityOpen(node: ReactNode) {
  return function ActivityMarkup() {
    const open = useAppState((state) => state.ui.activityOpen);
    return open ? <>{node}</> : null;
  };
}

/** The page's owners, in the order the App's composition root (main.tsx) registers them. */
export const pageSubsystems: readonly Subsystem[] = [
  coreSubsystem, communities, audio, desktopSubsystem, calls, messages, controlSubsystem, screenSubsystem,
];

/**
 * Every region the page's owners fill, with the layer they give an overlay (null for a place),
 * so test markup stacks as theirs does.
 */
const pageRegions = new Map(pageSubsystems
  .flatMap((subsystem) => Object.entries(subsystem.regions ?? {}))
  .map(([name, fill]) => [name, isOverlay(fill) ? fill.layer : null] as const));

function registerRegions(regions: FrameRegions): () => void {
  const fills: Record<string, Regions[RegionName]> = {};
  for (const [name, node] of Object.entries(regions) as [RegionName, ReactNode][]) {
    const component = name === 'activityDialog' ? whileActivityOpen(node) : () => <>{node}</>;
    const layer = pageRegions.get(name);
    if (layer === undefined) throw new Error(`No owner of the page fills ${name}`);
    fills[name] = layer === null ? component : { layer, component };
  }
  const components = fills as Partial<Regions>;
  // As in the App, the screen subsystem tells the main area whether a screen is shown, on pages
  // that plug its slice in, and the community navigation takes the rail's request to create.
  const screenEntries = 'screen' in appStore.getState() ? { screen: { screenPanelShown } } : {};
  const entries = { ...screenEntries, communities: communities.entries?.communities };
  return registerSubsystem({ name: 'frame-fixture', regions: components, entries });
}

export function FrameHarness({ initial, regions = {}, calls = [], bootstrap = fixtureBootstrap }: FrameHarnessProps) {
  // The store and the regions are set before the first render, once.
  const [actions] = useState<FrameActions>(() => {
    fillStore({ ...initialFixtureState, ...initial }, bootstrap);
    const record = (name: string) => (...args: unknown[]) => { calls.push([name, ...args]); };
    return {
      selectWorkspace: (id) => {
        calls.push(['selectWorkspace', id]);
        const state = appStore.getState();
        appStore.setState({ account: { ...state.account, workspace: id }, ui: { ...state.ui, navigationOpen: false } });
      },
      openServerMenu: (event, id) => { calls.push(['openServerMenu', event.type, id]); },
      logout: record('logout'),
      routeFiles: record('routeFiles'),
      handleFileInput: record('handleFileInput'),
      openAndroidSettings: async () => {
        calls.push(['openAndroidSettings']);
        throw new Error('not on Android');
      },
    };
  });
  const [unregister] = useState(() => registerRegions(regions));
  useEffect(() => unregister, [unregister]);
  // The App installs the page-wide drop guard; the stand-in does the same.
  useEffect(() => installFileDropGuard(), []);

  return (
    <FrameActionsContext.Provider value={actions}>
      <PageFrame />
    </FrameActionsContext.Provider>
  );
}
