// The controlled side: requests, the grant, the input handed to the host, and revocation.
import { notify } from '../../core/activity';
import { errorText } from '../../core/api';
import { invokeHost } from '../../core/host';
import { memberBudgetOf } from '../../core/memberBudget';
import { isWindowsAgent } from '../../core/platform';
import { CHANNEL_NOT_OPEN, type PeerMessage } from '../../core/channelRoute';
import { entries } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { boundedHandOn } from './boundedHandOn';

export const CONTROL_ENDED = 'Удалённое управление отключено';
export const MONITOR_NEEDED = 'Для удалённого управления нужно запустить установленное Windows-приложение и показывать весь монитор.';
export const MONITOR_NEEDED_DESKTOP = 'Для удалённого управления нужно запустить установленное настольное приложение для Windows или Linux и показывать весь монитор.';
export const GRANT_FAILED_PREFIX = 'Не удалось разрешить управление: ';

// This host injects input itself, so it counts beside the Windows one.
const GRANTING_PLATFORMS = new Set(['windows', 'linux']);

/**
 * Received inputs unanswered by the host at most, more waiting on the page at most, and how long
 * one counts as unanswered. The host sees those unanswered ahead, so characters its layouts lack
 * get their keys in one change of the keyboard map, up to the key codes it has free (19 under `us`).
 */
export const INPUTS_OUTSTANDING = 32;
export const INPUTS_WAITING = 256;
export const INPUT_ANSWER_MS = 5_000;

const state = () => appStore.getState();

const granted = () => state().control.grantedControl;

/** One message to a peer; throws when there is no session or no open channel. */
export function sendToPeer(peer: string, message: PeerMessage): void {
  const media = entries().media?.mediaOf?.(state().link.session);
  if (!media) throw new Error(CHANNEL_NOT_OPEN);
  media.sendData(peer, message);
}

function sendQuietly(peer: string, message: PeerMessage): void {
  try {
    sendToPeer(peer, message);
  } catch {
    // The peer ends its side on its own when the channel closes.
  }
}

/** Whether this page offers control at all: a Windows agent, or this host on Linux. */
function offersControl(): boolean {
  const { host } = state();
  return isWindowsAgent() || (host.shell && host.platform === 'linux');
}

/**
 * A peer's request: shown while this page shares and offers control, on one of the member's
 * tokens (its request already shown costs nothing more); otherwise, and past them, denied.
 */
export function handleControlRequest(from: string): void {
  const { account, screen, control, link } = state();
  if (account.presence !== 'dnd' && screen.sharing && offersControl() && link.session) {
    if (control.controlRequest === from) return;
    if (memberBudgetOf(link.session).spend(from)) {
      patchSlice('control', { controlRequest: from });
      return;
    }
  }
  sendQuietly(from, { kind: 'control.denied' });
}

/** A request the user answered was wanted: its member's token comes back. */
function answered(peer: string): void {
  const session = state().link.session;
  if (session) memberBudgetOf(session).giveBack(peer);
}

/** The dialog's "Отклонить": the requester is told. */
export function declineControlRequest(): void {
  const peer = state().control.controlRequest;
  if (peer !== null) {
    answered(peer);
    sendQuietly(peer, { kind: 'control.denied' });
  }
  dismissControlRequest();
}

/** Closes the dialog without an answer. */
export function dismissControlRequest(): void {
  patchSlice('control', { controlRequest: null });
}

/** Ends the link this client granted; never rejects. */
export async function revokeControl(notifyUser = true): Promise<void> {
  const link = granted();
  patchSlice('control', { grantedControl: null });
  inputs.drop();
  if (state().host.shell) await invokeHost('control_revoke').catch(() => undefined);
  if (!link) return;
  sendQuietly(link.peer, { kind: 'control.revoked' });
  if (notifyUser) notify(CONTROL_ENDED);
}

/** Withdraws the grant under `session` only while it is still the one in force. */
async function revokeIfCurrent(session: string): Promise<void> {
  if (granted()?.session === session) await revokeControl(false);
}

/** The dialog's "Разрешить управление"; never rejects. */
export async function grantControl(): Promise<void> {
  const peer = state().control.controlRequest;
  if (peer === null) return;
  answered(peer);
  const { host, screen, link } = state();
  if (!GRANTING_PLATFORMS.has(host.platform) || !screen.sharing || entries().screen?.shareSurface?.(link.session) !== 'monitor') {
    notify(isWindowsAgent() ? MONITOR_NEEDED : MONITOR_NEEDED_DESKTOP);
    dismissControlRequest();
    return;
  }
  const session = crypto.randomUUID();
  try {
    await revokeControl(false);
    await invokeHost('control_grant', { session });
    patchSlice('control', { grantedControl: { peer, session } });
    try {
      sendToPeer(peer, { kind: 'control.granted', session });
    } catch (failure) {
      // A second press may have granted anew meanwhile; that grant stays.
      await revokeIfCurrent(session);
      throw failure;
    }
  } catch (failure) {
    notify(GRANT_FAILED_PREFIX + errorText(failure));
  } finally {
    dismissControlRequest();
  }
}

// A late refusal of an older grant's input leaves a newer grant alone.
const inputs = boundedHandOn<{ session: string; event: unknown }>(
  ({ session, event }) => invokeHost('control_input', { session, event }).catch(() => revokeIfCurrent(session)),
  INPUTS_OUTSTANDING,
  INPUTS_WAITING,
  INPUT_ANSWER_MS,
);

/** Received input: handed to the host only under the grant it names, from its peer, while sharing. */
export function handleControlInput(from: string, session: string, event: unknown): void {
  const { control, screen, host } = state();
  const link = control.grantedControl;
  if (!link || !screen.sharing || link.peer !== from || link.session !== session || !host.shell) return;
  inputs.push({ session, event });
}
