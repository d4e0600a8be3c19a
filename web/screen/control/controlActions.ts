// Remote help from the conversation panel and the bottom bar's give-up button: the controlling
// side's "control.request" and "control.revoked".
import { notify } from '../../core/activity';
import { errorText } from '../../core/api';
import { entries } from '../../core/registry';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { appStore, patchSlice } from '../../core/store';

export const CONTROL_REQUEST_SENT = 'Запрос управления отправлен';

/**
 * The conversation panel's remote help: gives control of the contact back while this client
 * has it, else asks for it. A failed send (no open channel) is shown and changes nothing.
 */
export function remoteHelp(contactId: string): void {
  const { link, control } = appStore.getState();
  const giveBack = control.controllingLink?.peer === contactId;
  try {
    const media = entries().media?.mediaOf?.(link.session);
    if (!media) throw new Error(CHANNEL_NOT_OPEN);
    media.sendData(contactId, { kind: giveBack ? 'control.revoked' : 'control.request' });
  } catch (failure) {
    notify(errorText(failure));
    return;
  }
  if (giveBack) {
    patchSlice('control', { controllingLink: null });
    return;
  }
  // Through the entry: the control events import this file.
  entries().control?.noteControlRequest?.(contactId);
  notify(CONTROL_REQUEST_SENT);
}

/** The bar's give-up button: the peer is told when the channel allows; control ends in every case. */
export function giveUpControl(): void {
  const { link, control } = appStore.getState();
  const peer = control.controllingLink?.peer;
  if (peer !== undefined) {
    try {
      entries().media?.mediaOf?.(link.session)?.sendData(peer, { kind: 'control.revoked' });
    } catch {
      // The peer ends its grant on its own when the channel is gone.
    }
  }
  patchSlice('control', { controllingLink: null });
}
