// The page's own share (dialog, start, preview) and the peers that announce a screen.
import { loadShareSettings, type ShareSettings } from './shareSettings';
import type { Overlay } from '../core/registry';
import type { RealtimeSession } from '../core/session';
import type { AppState, SliceSpec } from '../core/store';

export interface ScreenSlice {
  /** The own screen is shared; leaving or switching the voice room ends it. */
  sharing: boolean;
  shareDialogOpen: boolean;
  /** What the dialog shows and the next start uses; stored only by a successful start. */
  shareChoice: ShareSettings;
  /** A start runs; also the guard of start and toggle, read before the next render. */
  shareStarting: boolean;
  /** A second stream of the session's own screen track. */
  ownPreview: MediaStream | null;
  previewHidden: boolean;
  /** Peers that announce a shared screen, in the order they announced it. */
  screenAvailable: Map<string, true>;
  /** The peers' screens received in the joined room; a new session and a gone room empty it. */
  screenStreams: Map<string, MediaStream>;
  /** True for a peer's screen the user stopped watching, false once asked for again; never emptied. */
  hiddenScreens: Map<string, boolean>;
}

declare module '../core/store' {
  interface SubsystemSlices {
    screen: ScreenSlice;
  }
}

/** What a session's share tells the screen's handlers: the peers' screens and the end of the own share. */
export type ScreenEvent =
  | { type: 'screen.available'; peerId: string; available: boolean }
  /** A peer's screen arrived, or went (null). */
  | { type: 'screen'; peerId: string; stream: MediaStream | null }
  | { type: 'share.ended' };

declare module '../core/registry' {
  interface Regions {
    /** The own screen's preview, the lowest overlay (10). */
    selfPreview: Overlay;
    /** Above the preview (20). */
    shareDialog: Overlay;
  }
}

declare module '../core/entries' {
  interface Entries {
    screen: {
      /** Stops the own share, or opens the share dialog when not sharing. */
      handleShareToggle(): Promise<void>;
      /** Whether the frame shows a peer's screen (its main area makes room for the panel). */
      screenPanelShown(state: AppState): boolean;
      /** The session's shared track's display surface ("monitor" for a whole monitor), or "unknown". */
      shareSurface(session: RealtimeSession | null): string;
    };
  }
}

export const screenSlice: SliceSpec<'screen'> = {
  key: 'screen',
  initial: () => ({
    sharing: false, shareDialogOpen: false, shareChoice: loadShareSettings(), shareStarting: false, ownPreview: null, previewHidden: false,
    screenAvailable: new Map(), screenStreams: new Map(), hiddenScreens: new Map(),
  }),
};

/** A copy of the map with the key set, or removed for undefined; a kept key keeps its place. */
export function withEntry<V>(map: ReadonlyMap<string, V>, key: string, value: V | undefined): Map<string, V> {
  const next = new Map(map);
  if (value === undefined) next.delete(key);
  else next.set(key, value);
  return next;
}
