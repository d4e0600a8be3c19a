// Loading a fresh workspace record into the App.
import { apiRequest, errorText } from './api';
import type { AppPort } from './appPort';
import { isBootstrap, type Bootstrap } from './records';
import { saveBootstrap } from '../messages/localStore';

export const UNREADABLE_RECORD = 'Некорректный ответ сервера';

/** Loads the workspace record; an answer that is no such record fails like a broken answer. */
export async function loadBootstrap(base: string, token: string): Promise<Bootstrap> {
  const record = await apiRequest<unknown>(base, '/api/bootstrap', token);
  if (!isBootstrap(record)) throw new Error(UNREADABLE_RECORD);
  return record;
}

/** Loads and applies a fresh Bootstrap; fails with the first error. */
export async function reloadWorkspace(port: AppPort): Promise<void> {
  const session = port.sessionRef.current;
  if (!session) return;
  const expectedCallSession = port.currentCallRef.current?.sessionId ?? null;
  await port.seams.calls.flushPendingEnds(session);
  const record = await loadBootstrap(session.base, session.token);
  if (port.sessionRef.current !== session) return;
  if (typeof record.ownPresence === 'string' && record.ownPresence !== '') port.setPresence(record.ownPresence);
  session.refreshIceServers(record.iceServers);
  port.setBootstrap(record);
  port.setContactList(record.contacts);
  try {
    await saveBootstrap(record);
  } catch {
    // A cache that cannot be written does not stop the reload: the fresh record is in use.
  }
  await port.seams.calls.reconcileActiveCall(record, session, expectedCallSession);
  if (session.roomId !== '' && !record.rooms.some((room) => room.id === session.roomId)) {
    if (session.mic) await session.toggleMic();
    port.setMicOn(false);
    session.leaveRoom();
    port.setVoiceRoomId('');
    port.setRoomPeers([]);
    port.setScreenStreams(new Map());
    port.setShownMessages([]);
    await port.seams.control.revokeControl(port, false);
  }
}

/** reloadWorkspace that reports its failure and never fails itself. */
export async function refreshWorkspace(port: AppPort): Promise<void> {
  try {
    await reloadWorkspace(port);
  } catch (failure) {
    port.notify(errorText(failure));
  }
}
