// The one way a subsystem plugs into the page: its index.ts hands `registerSubsystem` its
// slices, its handlers of session events and of server frames, its components for the frame's
// regions, the entries it fills, its data-channel route, and its start-up and sign-out steps.
import type { ComponentType } from 'react';
import type { ChannelRouteSource } from './channelRoute';
import type { EntryFills } from './entries';
import type { OwnedFrame, OwnedFrameOf, OwnedFrameType, RealtimeSession } from './session';
import type { SessionEvent, SessionEventOf, SessionEventType } from './sessionEvents';
import { addSlice, removeSlice, type SliceKey, type SliceSpec } from './store';

/** A page-wide layer of the frame: after the main area the overlays stack by ascending `layer`, the last on top. */
export interface Overlay {
  layer: number;
  component: ComponentType;
}

/**
 * The frame's regions by name, each with what fills it: a component for a fixed place the
 * frame puts where it names it, or an `Overlay`. The core names its places by where they sit,
 * and its own overlay; each owner adds its overlays by declaration merging. A place shows what
 * every subsystem registered for it, in registration order.
 */
export interface Regions {
  /** In the rail, before the settings button. */
  railEnd: ComponentType;
  /** Below the sidebar's title. */
  sidebarTop: ComponentType;
  /** The sidebar's body in the home view. */
  sidebarHome: ComponentType;
  /** The sidebar's body in a workspace. */
  sidebarWorkspace: ComponentType;
  /** In a workspace: below the sidebar's lists, above its bottom strip. */
  sidebarWorkspaceEnd: ComponentType;
  /** In the sidebar's bottom strip, after the connection line. */
  sidebarBottom: ComponentType;
  /** In the profile, before the user's name. */
  profileStart: ComponentType;
  /** Below the main area's top bar, above its view. */
  mainTop: ComponentType;
  /** The main area's views, one at a time. */
  settingsView: ComponentType;
  directView: ComponentType;
  friendsView: ComponentType;
  channelView: ComponentType;
  /** Below the channel view: its bar, then a line under the bar. */
  channelBar: ComponentType;
  channelFooter: ComponentType;
  /** The bottom bar: its left group, the last on the left, its right group. */
  barLeft: ComponentType;
  barLeftEnd: ComponentType;
  barRight: ComponentType;
  /** The settings page: above the core's own rows, and below them. */
  settingsTop: ComponentType;
  settingsBottom: ComponentType;
  /** The activity list, above the share dialog (30). */
  activityDialog: Overlay;
}

export type RegionName = keyof Regions;

/** The regions that are fixed places of the frame. */
export type PlaceName = { [K in RegionName]: Regions[K] extends Overlay ? never : K }[RegionName];

/** One registered overlay, keyed by its owner and name. */
export interface PlacedOverlay extends Overlay {
  key: string;
}

export type SessionEventHandlers = { [K in SessionEventType]?: (event: SessionEventOf<K>) => void };

/** Handlers of the server's frames by type, each with the frame and the session it came on. */
export type FrameHandlers = { [K in OwnedFrameType]?: (frame: OwnedFrameOf<K>, session: RealtimeSession) => void };

/** The handlers of a subsystem's parts as one table: an event several parts handle runs each, in order. */
export function joinHandlers(...tables: SessionEventHandlers[]): SessionEventHandlers {
  const joined: Record<string, (event: SessionEvent) => void> = {};
  for (const table of tables) {
    for (const [type, handler] of Object.entries(table) as [string, (event: SessionEvent) => void][]) {
      const before = joined[type];
      joined[type] = before ? (event) => { before(event); handler(event); } : handler;
    }
  }
  return joined as SessionEventHandlers;
}

export interface Subsystem {
  name: string;
  /**
   * Subsystems that come before this one whenever both are registered, whatever the order of
   * registration: their region components, event handlers and steps run first.
   */
  after?: readonly string[];
  slices?: readonly SliceSpec[];
  /**
   * The other subsystems' slices its modules read, besides its own and the core's; the lint
   * gate refuses any other read, and every write of another subsystem's slice.
   */
  reads?: readonly SliceKey[];
  events?: SessionEventHandlers;
  /** The server frames of the types it handles, after the session's own part of them. */
  frames?: FrameHandlers;
  regions?: Partial<Regions>;
  entries?: EntryFills;
  /**
   * Its route for the data-channel messages of its kinds, made for each session's peer mesh:
   * the mesh is made once every registered route's code is in.
   */
  channelRoute?: ChannelRouteSource;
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

/** Hands a server frame to every handler registered for its type, in registration order. */
export function runFrameHandlers(frame: OwnedFrame, session: RealtimeSession): void {
  for (const subsystem of subsystems) {
    const handler = subsystem.frames?.[frame.type] as ((frame: OwnedFrame, session: RealtimeSession) => void) | undefined;
    handler?.(frame, session);
  }
}

/** What each subsystem registered for one place, in registration order. */
function registered<T>(pick: (subsystem: Subsystem) => T | undefined): T[] {
  return subsystems.flatMap((subsystem) => {
    const found = pick(subsystem);
    return found ? [found] : [];
  });
}

export function regionComponents(name: PlaceName): ComponentType[] {
  return registered((subsystem) => subsystem.regions?.[name]);
}

/** Whether a region's fill is an overlay, not a component for a place. */
export function isOverlay(fill: unknown): fill is Overlay {
  return typeof fill === 'object' && fill !== null && 'layer' in fill && 'component' in fill;
}

/** Every registered overlay by ascending layer; within one layer, in registration order. */
export function overlays(): PlacedOverlay[] {
  const placed = subsystems.flatMap((subsystem) => Object.entries(subsystem.regions ?? {}).flatMap(([name, fill]) =>
    (isOverlay(fill) ? [{ key: `${subsystem.name}:${name}`, layer: fill.layer, component: fill.component }] : [])));
  return placed.sort((a, b) => a.layer - b.layer);
}

export function startUpSteps(): (() => Promise<void>)[] {
  return registered((subsystem) => subsystem.startUp);
}

export function signOutSteps(): (() => Promise<void>)[] {
  return registered((subsystem) => subsystem.signOut);
}

/** The registered subsystems' data-channel routes, in registration order. */
export function channelRoutes(): ChannelRouteSource[] {
  return registered((subsystem) => subsystem.channelRoute);
}

export function sessionAttachers(): ((session: RealtimeSession) => void)[] {
  return registered((subsystem) => subsystem.attachSession);
}
