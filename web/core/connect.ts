// Start-up, connecting an account, and signing out.
import { defaultServerEndpoint, errorText, failureStatus } from './api';
import type { AppPort } from './appPort';
import { loadActivity } from './activity';
import { clearSessionToken, inShell, readSessionToken, storeSessionToken } from './host';
import { isBootstrap, type Bootstrap } from './records';
import { RealtimeSession } from './session';
import { loadBootstrap } from './workspace';
import { loadCachedBootstrap, saveBootstrap } from '../messages/localStore';

export const OFFLINE_NOTICE = 'Нет соединения. Показаны локальные данные; подключение будет восстановлено автоматически.';
export const CONNECT_FAILED_PREFIX = 'Не удалось подключиться: ';

const LEGACY_TOKEN_KEY = 'orvenix.token';
const LAST_ROOM_KEY = 'orvenix.room';
const ACCOUNT_KEY = 'quorvane.account';
// The user id of the account whose token the host keeps, so that the offline fallback at the
// next start offers only that account's cached record.
const TOKEN_ACCOUNT_KEY = 'quorvane.token-account';

/** Who a connect is for, as far as the page knows before the server answers. */
export interface AccountHint {
  userId?: string | null;
  username?: string;
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Storage that cannot be written only loses the hint.
  }
}

/** The account hint kept with the stored token, if any. */
export function storedTokenAccount(): AccountHint {
  return { userId: readStorage(TOKEN_ACCOUNT_KEY) };
}

/**
 * The cached record of the account being connected, or nothing: by the user id kept with
 * the token, or by the user name just signed in with.
 */
async function cachedRecordFor(account: AccountHint): Promise<Bootstrap | undefined> {
  let record: unknown;
  if (account.userId) record = await loadCachedBootstrap<Bootstrap>(account.userId);
  else if (account.username !== undefined) {
    const named = await loadCachedBootstrap<Bootstrap>(readStorage(ACCOUNT_KEY));
    if (named?.user?.username === account.username) record = named;
  }
  return isBootstrap(record) ? record : undefined;
}

async function forgetToken(): Promise<void> {
  if (!inShell) return;
  try {
    await clearSessionToken();
    writeStorage(TOKEN_ACCOUNT_KEY, null);
  } catch {
    // A failed clear is ignored.
  }
}

function superseded(port: AppPort, generation: number): boolean {
  return port.connectGeneration.current !== generation;
}

/** Connects the page to the account behind the token; reports its own failures. */
export async function connectSession(port: AppPort, base: string, token: string, account: AccountHint): Promise<void> {
  port.connectGeneration.current += 1;
  const generation = port.connectGeneration.current;
  try {
    let record: Bootstrap;
    try {
      record = await loadBootstrap(base, token);
      try {
        await saveBootstrap(record);
      } catch {
        // A cache that cannot be written does not throw away the record just loaded.
      }
    } catch (failure) {
      const status = failureStatus(failure);
      if (status === 401 || status === 403) throw failure;
      const cached = await cachedRecordFor(account);
      if (!cached) throw failure;
      record = cached;
      port.notify(OFFLINE_NOTICE);
    }
    if (superseded(port, generation)) return;

    port.sessionRef.current?.close();
    port.sessionRef.current = null;
    port.setActivity(loadActivity(record.user.id));
    if (typeof record.ownPresence === 'string' && record.ownPresence !== '') port.setPresence(record.ownPresence);
    port.setBootstrap(record);
    port.setContactList(record.contacts);
    port.setShownMessages([]);
    port.setRoomPeers([]);
    port.setScreenStreams(new Map());

    const session = new RealtimeSession(base, token, record, (event) => port.handleSessionEvent(event));
    session.setDeafened(port.deafenedRef.current);
    port.sessionRef.current = session;

    if (inShell) {
      try {
        await storeSessionToken(token);
        writeStorage(TOKEN_ACCOUNT_KEY, record.user.id);
      } catch {
        // The token then lasts for this run only.
      }
    }

    const hadPendingEnds = port.seams.calls.hasPendingEnds(record.user.id);
    try {
      await port.seams.calls.flushPendingEnds(session);
    } catch {
      // The ends stay queued for the next flush.
    }
    if (superseded(port, generation)) return;

    session.connect();
    if (!hadPendingEnds) await port.seams.calls.reconcileActiveCall(record, session, null);

    const lastRoom = readStorage(LAST_ROOM_KEY);
    const room = lastRoom ? record.rooms.find((candidate) => candidate.id === lastRoom && !candidate.call_id) : undefined;
    if (room) {
      session.joinRoom(room.id);
      port.setVoiceRoomId(room.id);
      port.setWorkspace(room.community_id ?? '');
    }
  } catch (failure) {
    if (superseded(port, generation)) return;
    // Only a token the server refused is forgotten; an unreachable server keeps it for the next start.
    const status = failureStatus(failure);
    if (status === 401 || status === 403) await forgetToken();
    port.setSessionToken('');
    port.notify(CONNECT_FAILED_PREFIX + errorText(failure));
  }
}

/** The token kept from an earlier run, moving one found under the old key into the host. */
export async function obtainStoredToken(): Promise<{ token: string | null; account: AccountHint }> {
  const legacy = readStorage(LEGACY_TOKEN_KEY);
  if (!inShell) {
    if (legacy === null) return { token: null, account: {} };
    writeStorage(LEGACY_TOKEN_KEY, null);
    return { token: legacy, account: {} };
  }
  if (legacy !== null) {
    try {
      await storeSessionToken(legacy);
      // The old key goes only once the host holds the token.
      writeStorage(LEGACY_TOKEN_KEY, null);
      writeStorage(TOKEN_ACCOUNT_KEY, null);
    } catch {
      // Kept under the old key for the next start.
    }
    return { token: legacy, account: {} };
  }
  try {
    return { token: await readSessionToken(), account: storedTokenAccount() };
  } catch {
    return { token: null, account: {} };
  }
}

/** Start-up: connects with the stored token unless a connect started meanwhile. */
export async function startUp(port: AppPort): Promise<void> {
  const generationAtStart = port.connectGeneration.current;
  const { token, account } = await obtainStoredToken();
  if (token && port.connectGeneration.current === generationAtStart) {
    port.setSessionToken(token);
    void connectSession(port, defaultServerEndpoint, token, account);
  }
  if (inShell && !navigator.userAgent.toLowerCase().includes('android')) {
    void port.seams.desktop.reapplyAutostart(port).catch(() => undefined);
  }
}

/** Signs out: ends the call and the session and forgets the token. */
export async function logout(port: AppPort): Promise<void> {
  if (port.currentCallRef.current) void port.seams.calls.hangUp(port).catch(() => undefined);
  port.setCurrentCall(null);
  port.connectGeneration.current += 1;
  port.setDeafened(false);
  void port.seams.control.revokeControl(port, false).catch(() => undefined);
  port.sessionRef.current?.close();
  port.sessionRef.current = null;
  const cleared = forgetToken();
  port.setSessionToken('');
  port.setBootstrap(null);
  port.setVoiceRoomId('');
  port.setMicOn(false);
  port.setRoomPeers([]);
  port.setScreenStreams(new Map());
  await cleared;
}
