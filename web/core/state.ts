// The core slices of the page's state: what the client core keeps for every subsystem.
import type { ActivityEntry } from './activity';
import type { ConnectionStatus } from './connection';
import type { ContextMenuState } from './contextMenu';
import { inShell } from './host';
import { initialPlatform } from './platform';
import type { Bootstrap, Contact, RoomPeer, User } from './protocol';
import type { RealtimeSession } from './session';
import type { LatencyReport } from './sessionEvents';

const WORKSPACE_KEY = 'quorvane.workspace';

export interface SignInSlice {
  loginName: string;
  loginPassword: string;
  registerMode: boolean;
  operationBusy: boolean;
  /** Why the card asks for a sign-in, until the next one is sent. */
  notice: string;
}

export interface AccountSlice {
  bootstrap: Bootstrap | null;
  contacts: Contact[];
  presence: string;
  sessionToken: string;
  /** A community id, "call:" and a call id, or "". */
  workspace: string;
}

export interface LinkSlice {
  session: RealtimeSession | null;
  status: ConnectionStatus;
  latency: LatencyReport;
}

/** The voice room the page has joined and its peers as the session last reported them. */
export interface RoomSlice {
  voiceRoomId: string;
  roomPeers: RoomPeer[];
}

export interface ChatSlice {
  shownTextRoomId: string;
}

export interface UiSlice {
  settingsOpen: boolean;
  homeView: boolean;
  directContact: User | null;
  navigationOpen: boolean;
  contextMenu: ContextMenuState | null;
  activityOpen: boolean;
}

export interface NoticeSlice {
  toast: string;
}

export interface ActivitySlice {
  entries: ActivityEntry[];
}

export interface HostSlice {
  /** "web" outside the host; inside, the host's answer ("unknown" until it comes). */
  platform: string;
  /** True inside the desktop host (its bridge is on the window). */
  shell: boolean;
}

export interface CoreSlices {
  signIn: SignInSlice;
  account: AccountSlice;
  link: LinkSlice;
  room: RoomSlice;
  chat: ChatSlice;
  ui: UiSlice;
  notice: NoticeSlice;
  activity: ActivitySlice;
  host: HostSlice;
}

export function storedWorkspace(): string {
  try {
    return localStorage.getItem(WORKSPACE_KEY) ?? '';
  } catch {
    return '';
  }
}

export function storeWorkspace(id: string): void {
  try {
    localStorage.setItem(WORKSPACE_KEY, id);
  } catch {
    // The choice then lasts for this page only.
  }
}

type CoreSliceSpecs = { [K in keyof CoreSlices]: { key: K; initial: () => CoreSlices[K]; keepOnSignOut?: boolean } }[keyof CoreSlices];

export const coreSlices: readonly CoreSliceSpecs[] = [
  {
    key: 'signIn',
    initial: () => ({ loginName: '', loginPassword: '', registerMode: false, operationBusy: false, notice: '' }),
    keepOnSignOut: true,
  },
  {
    key: 'account',
    initial: () => ({ bootstrap: null, contacts: [], presence: 'online', sessionToken: '', workspace: storedWorkspace() }),
  },
  { key: 'link', initial: () => ({ session: null, status: 'offline', latency: { server: null, peers: {} } }) },
  { key: 'room', initial: () => ({ voiceRoomId: '', roomPeers: [] }) },
  { key: 'chat', initial: () => ({ shownTextRoomId: '' }) },
  {
    key: 'ui',
    initial: () => ({ settingsOpen: false, homeView: false, directContact: null, navigationOpen: false, contextMenu: null, activityOpen: false }),
  },
  { key: 'notice', initial: () => ({ toast: '' }), keepOnSignOut: true },
  { key: 'activity', initial: () => ({ entries: [] }) },
  { key: 'host', initial: () => ({ platform: initialPlatform(), shell: inShell }), keepOnSignOut: true },
];
