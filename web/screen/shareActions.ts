// The page's side of sharing: the toggle, the start from the dialog, watching and hiding a
// peer's screen, and what the page's voice-room changes and a new session do to the share.
import { notify } from '../core/activity';
import { errorText } from '../core/api';
import { entries, type SessionEventHandlers } from '../core/registry';
import type { RealtimeSession } from '../core/session';
import { NEED_CALL, storeShareSettings, type ShareSettings } from './shareSettings';
import { appStore, patchSlice } from '../core/store';
import { giveUpControl } from './control/controlActions';
import { revokeSilently } from './screenEvents';
import { withEntry } from './screenSlice';
import { shareOf } from './sessionShare';

export const SHARE_FAILED_PREFIX = 'Демонстрация экрана: ';

const state = () => appStore.getState();

/** The current session's share, absent without a session. */
function currentShare() {
  const { session } = state().link;
  return session ? shareOf(session) : undefined;
}

/** Every share button: stops the own share, or opens the dialog; nothing while a start runs. */
export async function handleShareToggle(): Promise<void> {
  const { screen } = state();
  if (screen.shareStarting) return;
  if (!screen.sharing) {
    patchSlice('screen', { shareDialogOpen: true });
    return;
  }
  revokeSilently();
  currentShare()?.stopShare();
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
    const track = await shareOf(session).startShare(choice);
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
  entries().files?.selectPeer?.(peerId);
  currentShare()?.setScreenWatching(peerId, true);
}

/** The shown screen's stop: hidden here, no longer sent, and any control of that peer given back. */
export function hideScreen(peerId: string): void {
  markHidden(peerId, true);
  currentShare()?.setScreenWatching(peerId, false);
  if (state().control.controllingLink?.peer === peerId) giveUpControl();
}

/** Another voice room, or none: the own share of the room before ends. */
function endShareOfRoom(): void {
  currentShare()?.stopShare();
  patchSlice('screen', { sharing: false });
}

export const screenEvents: SessionEventHandlers = {
  'voice.joining': endShareOfRoom,
  'voice.leaving': endShareOfRoom,
  /** The voice room is gone, and the screens received there with it. */
  'voice.cleared': () => patchSlice('screen', { screenStreams: new Map() }),
};

/**
 * A new session, before it connects: no screen of the old one stays, and it is told the screens
 * this page hides, so a hidden screen is not sent again after a reconnection.
 */
export function attachScreens(session: RealtimeSession): void {
  patchSlice('screen', { screenStreams: new Map() });
  const share = shareOf(session);
  for (const [peerId, hidden] of state().screen.hiddenScreens) if (hidden) share.setScreenWatching(peerId, false);
}
