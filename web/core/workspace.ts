// Loading a fresh workspace record into the page.
import { notify } from './activity';
import { apiRequest, errorText } from './api';
import { entries, runEventHandlers } from './registry';
import { saveBootstrap } from './localStore';
import { isBootstrap, type Bootstrap } from './protocol';
import { appStore, patchSlice } from './store';

export const UNREADABLE_RECORD = 'Некорректный ответ сервера';

/** Loads the workspace record; an answer that is no such record fails like a broken answer. */
export async function loadBootstrap(base: string, token: string): Promise<Bootstrap> {
  const record = await apiRequest<unknown>(base, '/api/bootstrap', token);
  if (!isBootstrap(record)) throw new Error(UNREADABLE_RECORD);
  return record;
}

/** Takes a fresh record's own presence, when it names one. */
export function presenceOf(record: Bootstrap, current: string): string {
  return typeof record.ownPresence === 'string' && record.ownPresence !== '' ? record.ownPresence : current;
}

/** The voice room is gone: room and peers go with it; the owners hear of it (the microphone goes off, its chat goes). */
export function clearVoiceRoom(): void {
  patchSlice('room', { voiceRoomId: '', roomPeers: [] });
  runEventHandlers({ type: 'voice.cleared' });
}

/** Loads and applies a fresh Bootstrap; fails with the first error. */
export async function reloadWorkspace(): Promise<void> {
  const session = appStore.getState().link.session;
  if (!session) return;
  const expectedCallSession = entries().calls?.callSession?.() ?? null;
  await entries().calls?.flushPendingEnds?.(session);
  const record = await loadBootstrap(session.base, session.token);
  if (appStore.getState().link.session !== session) return;
  const media = entries().media?.mediaOf?.(session);
  media?.refreshIceServers(record.iceServers);
  patchSlice('account', (account) => ({ presence: presenceOf(record, account.presence), bootstrap: record, contacts: record.contacts }));
  try {
    await saveBootstrap(record);
  } catch {
    // A cache that cannot be written does not stop the reload: the fresh record is in use.
  }
  const current = () => appStore.getState().link.session === session;
  if (!current()) return;
  await entries().calls?.reconcileActiveCall?.(record, session, expectedCallSession);
  if (!current()) return;
  if (session.roomId !== '' && !record.rooms.some((room) => room.id === session.roomId)) {
    // Left as the user leaves it: the owners end the microphone, the share and the control first.
    runEventHandlers({ type: 'voice.leaving' });
    session.leaveRoom();
    clearVoiceRoom();
  }
}

/** reloadWorkspace that reports its failure and never fails itself. */
export async function refreshWorkspace(): Promise<void> {
  try {
    await reloadWorkspace();
  } catch (failure) {
    notify(errorText(failure));
  }
}
