// Start-up, connecting an account, and signing out.
import { loadActivity, notify } from './activity';
import { defaultServerEndpoint, errorText, failureStatus } from './api';
import { handleSessionEvent } from './dispatch';
import { clearSessionToken, inShell, readSessionToken, storeSessionToken } from './host';
import { loadCachedBootstrap, loadLastSavedBootstrap, saveBootstrap } from './localStore';
import { isBootstrap, type Bootstrap } from './protocol';
import { entries, runFrameHandlers, sessionAttachers, signOutSteps, startUpSteps } from './registry';
import { readLastRoom } from './navigation';
import { RealtimeSession } from './session';
import { DUPLICATE_SESSION_TEXT } from './sessionEvents';
import { appStore, patchSlice, resetForSignOut } from './store';
import { loadBootstrap, presenceOf } from './workspace';

export const OFFLINE_NOTICE = 'Нет соединения. Показаны локальные данные; подключение будет восстановлено автоматически.';
export const CONNECT_FAILED_PREFIX = 'Не удалось подключиться: ';

const LEGACY_TOKEN_KEY = 'orvenix.token';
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
    const named = await loadLastSavedBootstrap<Bootstrap>();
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

async function keepToken(token: string, userId: string): Promise<void> {
  try {
    await storeSessionToken(token);
    writeStorage(TOKEN_ACCOUNT_KEY, userId);
  } catch {
    // The token then lasts for this run only.
  }
}

// Counts connects and sign-outs: a connect that finds another started after it gives way.
let connectGeneration = 0;

function superseded(generation: number): boolean {
  return connectGeneration !== generation;
}

function setSessionToken(token: string): void {
  patchSlice('account', { sessionToken: token });
}

/** Connects the page to the account behind the token; reports its own failures. */
export async function connectSession(base: string, token: string, account: AccountHint): Promise<void> {
  connectGeneration += 1;
  const generation = connectGeneration;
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
      notify(OFFLINE_NOTICE);
    }
    if (superseded(generation)) return;

    appStore.getState().link.session?.close();
    const session: RealtimeSession = new RealtimeSession(base, token, record, (event) => {
      handleSessionEvent(event);
      if (event.type === 'auth.refused') void checkRefusedToken(session);
      // Taken over before it was ever online (a start with a token another page has replaced
      // since): that token serves no more, so the sign-in card comes with the notice. No
      // sign-out step runs: what they would end is the newer page's now.
      if (event.type === 'replaced' && event.neverOnline && appStore.getState().link.session === session) {
        void endSignIn();
        patchSlice('signIn', { notice: DUPLICATE_SESSION_TEXT });
      }
    }, runFrameHandlers);
    for (const attach of sessionAttachers()) attach(session);
    appStore.setState((state) => ({
      activity: { entries: loadActivity(record.user.id) },
      account: {
        ...state.account, presence: presenceOf(record, state.account.presence), bootstrap: record, contacts: record.contacts,
      },
      room: { ...state.room, roomPeers: [] },
      link: { ...state.link, session },
    }));

    // The session does not wait for the host's storage, which may never answer.
    if (inShell) void keepToken(token, record.user.id);

    const calls = entries().calls;
    const hadPendingEnds = calls?.hasPendingEnds?.(record.user.id) ?? false;
    try {
      await calls?.flushPendingEnds?.(session);
    } catch {
      // The ends stay queued for the next flush.
    }
    if (superseded(generation)) return;

    session.connect();
    if (!hadPendingEnds) await calls?.reconcileActiveCall?.(record, session, null);

    const lastRoom = readLastRoom();
    const room = lastRoom ? record.rooms.find((candidate) => candidate.id === lastRoom && !candidate.call_id) : undefined;
    // An adopted call keeps the session in its own room.
    if (room && !entries().calls?.hasCurrentCall?.(appStore.getState())) {
      session.joinRoom(room.id);
      patchSlice('room', { voiceRoomId: room.id });
      patchSlice('account', { workspace: room.community_id ?? '' });
    }
  } catch (failure) {
    if (superseded(generation)) return;
    // Only a token the server refused is forgotten; an unreachable server keeps it for the next start.
    const status = failureStatus(failure);
    if (status === 401 || status === 403) await forgetToken();
    setSessionToken('');
    notify(CONNECT_FAILED_PREFIX + errorText(failure));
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
export async function startUp(): Promise<void> {
  const generationAtStart = connectGeneration;
  // The steps do not need the token: a slow keyring holds none of them back.
  for (const step of startUpSteps()) void step().catch(() => undefined);
  const { token, account } = await obtainStoredToken();
  if (token && connectGeneration === generationAtStart) {
    setSessionToken(token);
    void connectSession(defaultServerEndpoint, token, account);
  }
}

/** The session, the token and every slice go: the sign-in card. */
async function endSignIn(): Promise<void> {
  connectGeneration += 1;
  appStore.getState().link.session?.close();
  const cleared = forgetToken();
  resetForSignOut();
  await cleared;
}

/** Signs out: the subsystems' steps first (the call ends), then the session, the token and every slice. */
export async function logout(): Promise<void> {
  for (const step of signOutSteps()) void step().catch(() => undefined);
  await endSignIn();
}

/**
 * The socket's authentication was refused: one workspace request tells whether the server
 * still knows the token. A 401 or 403 signs out with the server's text, as at start-up; any
 * other outcome leaves the reconnection to go on.
 */
export async function checkRefusedToken(session: RealtimeSession): Promise<void> {
  const generation = connectGeneration;
  try {
    await loadBootstrap(session.base, session.token);
  } catch (failure) {
    const status = failureStatus(failure);
    if (status !== 401 && status !== 403) return;
    if (superseded(generation) || appStore.getState().link.session !== session) return;
    await logout();
    notify(CONNECT_FAILED_PREFIX + errorText(failure));
  }
}
