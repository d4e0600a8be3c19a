// The one way a subsystem plugs into the page: its index.ts hands `registerSubsystem` its
// slices, its session-event handlers, its components for the frame's regions and for the
// core's mounts, the entries it fills, its data-channel route, and its start-up and sign-out steps.
import type { ComponentType } from 'react';
import type { ChannelRouteMaker } from './channelRoute';
import type { EntryFills } from './entries';
import type { MountName, Mounts } from './mounts';
import type { RealtimeSession } from './session';
import type { SessionEvent, SessionEventOf, SessionEventType } from './sessionEvents';
import { addSlice, removeSlice, type SliceSpec } from './store';

/** The frame's places for other owners' components, in no particular order. */
export type RegionName =
  | 'workspaceNav' | 'homeSidebar' | 'workspaceSidebar' | 'presencePicker' | 'avatar' | 'screenRegions'
  | 'settingsPage' | 'directPanel' | 'friendsHome' | 'channelChat' | 'bottomControls' | 'transferProgress'
  | 'selfPreview' | 'shareDialog' | 'activityDialog' | 'updateNotice' | 'incomingCall' | 'activeConnection'
  | 'voiceSwitchDialog' | 'addParticipantsDialog' | 'removeFriendDialog' | 'sendFileDialog'
  | 'incomingFileDialog' | 'controlRequestDialog';

export type SessionEventHandlers = { [K in SessionEventType]?: (event: SessionEventOf<K>) => void };

export interface Subsystem {
  name: string;
  /**
   * Subsystems that come before this one whenever both are registered, whatever the order of
   * registration: their region components, event handlers and steps run first.
   */
  after?: readonly string[];
  slices?: readonly SliceSpec[];
  events?: SessionEventHandlers;
  regions?: Partial<Record<RegionName, ComponentType>>;
  /** Components the core places with props of its own making (settings sections, panels). */
  mounts?: Partial<Mounts>;
  entries?: EntryFills;
  /** Its route for the data-channel messages of its kinds, made for each session's peer mesh. */
  channelRoute?: ChannelRouteMaker;
  /** Runs once at page start, before the stored token is read; a failure is ignored. */
  startUp?: () => Promise<void>;
  /** Runs first when the user signs out, before the session closes; a failure is ignored. */
  signOut?: () => Promise<void>;
  /** Runs on every new session before it connects: the calls subsystem gives it its media. */
  attachSession?: (session: RealtimeSession) => void;
}

const subsystems: Subsystem[] = [];
let entryTable: EntryFills = {};

function rebuildEntries(): void {
  const table: Record<string, object> = {};
  for (const subsystem of subsystems) {
    for (const [group, fills] of Object.entries(subsystem.entries ?? {})) table[group] = { ...table[group], ...fills };
  }
  entryTable = table as EntryFills;
}

/** Plugs a subsystem in; answers the function that takes it out again (tests use it). */
export function registerSubsystem(subsystem: Subsystem): () => void {
  if (subsystems.some((known) => known.name === subsystem.name)) {
    throw new Error(`Subsystem ${subsystem.name} is registered twice`);
  }
  for (const slice of subsystem.slices ?? []) addSlice(slice);
  const firstFollower = subsystems.findIndex((known) => known.after?.includes(subsystem.name));
  subsystems.splice(firstFollower < 0 ? subsystems.length : firstFollower, 0, subsystem);
  rebuildEntries();
  return () => {
    const index = subsystems.indexOf(subsystem);
    if (index < 0) return;
    subsystems.splice(index, 1);
    for (const slice of subsystem.slices ?? []) removeSlice(slice.key);
    rebuildEntries();
  };
}

/** The entries as filled by the registered subsystems; one nobody filled is absent. */
export function entries(): EntryFills {
  return entryTable;
}

/** Hands an event to every handler registered for its type, in registration order. */
export function runEventHandlers(event: SessionEvent): void {
  for (const subsystem of subsystems) {
    const handler = subsystem.events?.[event.type] as ((event: SessionEvent) => void) | undefined;
    handler?.(event);
  }
}

/** What each subsystem registered for one place, in registration order. */
function registered<T>(pick: (subsystem: Subsystem) => T | undefined): T[] {
  return subsystems.flatMap((subsystem) => {
    const found = pick(subsystem);
    return found ? [found] : [];
  });
}

export function regionComponents(name: RegionName): ComponentType[] {
  return registered((subsystem) => subsystem.regions?.[name]);
}

/** The components registered under a mount name, in registration order. */
export function mountComponents<K extends MountName>(name: K): Mounts[K][] {
  return registered<Mounts[K]>((subsystem) => subsystem.mounts?.[name]);
}

export function startUpSteps(): (() => Promise<void>)[] {
  return registered((subsystem) => subsystem.startUp);
}

export function signOutSteps(): (() => Promise<void>)[] {
  return registered((subsystem) => subsystem.signOut);
}

/** The registered subsystems' data-channel routes, in registration order. */
export function channelRoutes(): ChannelRouteMaker[] {
  return registered((subsystem) => subsystem.channelRoute);
}

export function sessionAttachers(): ((session: RealtimeSession) => void)[] {
  return registered((subsystem) => subsystem.attachSession);
}
