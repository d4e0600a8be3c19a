// The page's side of sharing: the toggle, the start from the dialog, watching and hiding a
// peer's screen, and the session's screen events as state.
import { notify } from '../core/activity';
import { errorText } from '../core/api';
import { entries, type SessionEventHandlers } from '../core/registry';
import type { RealtimeSession } from '../core/session';
import { NEED_CALL, SCREEN_CAPTURE_UNAVAILABLE, storeShareSettings, type ShareSettings } from './shareSettings';
import { appStore, patchSlice } from '../core/store';
import { giveUpControl } from './control/controlActions';
import { withEntry } from './screenSlice';

export const SHARE_FAILED_PREFIX = 'Демонстрация экрана: ';

const state = () => appStore.getState();

/** The calls subsystem's media of a session: the share runs on its peer mesh. */
const mediaOf = (session: RealtimeSession | null) => entries().media?.mediaOf?.(session);

function revokeSilently(): void {
  void entries().control?.revokeControl?.(false).catch(() => undefined);
}

/** Every share button: stops the own share, or opens the dialog; nothing while a start runs. */
export async function handleShareToggle(): Promise<void> {
  const { screen, link } = state();
  if (screen.shareStarting) return;
  if (!screen.sharing) {
    patchSlice('screen', { shareDialogOpen: true });
    return;
  }
  revokeSilently();
  mediaOf(link.session)?.stopShare();
  patchSlice('screen', { sharing: false });
}

export function setShareChoice(change: Partial<ShareSettings>): void {
  patchSlice('screen', (screen) => ({ shareChoice: { ...screen.shareChoice, ...change } }));
}

/** The dialog's start button; never rejects, a failure is a notice and the dialog stays open. */
export async function startScreenShare(): Promise<void> {
  if (state().screen.shareStarting) return;
  patchSlice('screen', { shareStarting: true });
  try {
    const session = state().link.session;
    if (!session || session.roomId === '') throw new Error(NEED_CALL);
    const choice = state().screen.shareChoice;
    // Without the peer mesh there is nobody to share with.
    const media = mediaOf(session);
    if (!media) throw new Error(SCREEN_CAPTURE_UNAVAILABLE);
    await media.startShare(choice);
    const track = media.screen;
    if (state().link.session !== session || !track) return;
    try {
      storeShareSettings(choice);
    } catch {
      // The capture already runs and is announced: a choice that cannot be kept does not undo it.
    }
    patchSlice('screen', { sharing: true, ownPreview: new MediaStream([track]), previewHidden: false, shareDialogOpen: false });
  } catch (failure) {
    notify(SHARE_FAILED_PREFIX + errorText(failure));
  } finally {
    patchSlice('screen', { shareStarting: false });
  }
}

function markHidden(peerId: string, hidden: boolean): void {
  patchSlice('screen', (screen) => ({ hiddenScreens: withEntry(screen.hiddenScreens, peerId, hidden) }));
}

/** The invitation's button: asks the peer for its screen again and shows it. */
export function watchScreen(peerId: string): void {
  markHidden(peerId, false);
  patchSlice('controls', { selectedPeer: peerId });
  mediaOf(state().link.session)?.setScreenWatching(peerId, true);
}

/** The shown screen's stop: hidden here, no longer sent, and any control of that peer given back. */
export function hideScreen(peerId: string): void {
  markHidden(peerId, true);
  const { link, control } = state();
  mediaOf(link.session)?.setScreenWatching(peerId, false);
  if (control.controllingLink?.peer === peerId) giveUpControl();
}

export const screenEvents: SessionEventHandlers = {
  'screen.available': ({ peerId, available }) => {
    patchSlice('screen', (screen) => ({ screenAvailable: withEntry(screen.screenAvailable, peerId, available ? true : undefined) }));
  },
  screen: ({ peerId, stream }) => {
    patchSlice('screen', (screen) => ({ screenStreams: withEntry(screen.screenStreams, peerId, stream ?? undefined) }));
  },
  'share.ended': () => {
    patchSlice('screen', { ownPreview: null, sharing: false });
    revokeSilently();
  },
  'voice.joining': () => patchSlice('screen', { sharing: false }),
  'voice.leaving': () => patchSlice('screen', { sharing: false }),
  /** The voice room is gone, and the screens received there with it. */
  'voice.cleared': () => patchSlice('screen', { screenStreams: new Map() }),
};

/**
 * A new session, before it connects: no screen of the old one stays, and it is told the screens
 * this page hides, so a hidden screen is not sent again after a reconnection.
 */
export function attachScreens(session: RealtimeSession): void {
  patchSlice('screen', { screenStreams: new Map() });
  const media = mediaOf(session);
  for (const [peerId, hidden] of state().screen.hiddenScreens) if (hidden) media?.setScreenWatching(peerId, false);
}
