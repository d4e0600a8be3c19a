// The App's contact operations: search, requests, removal and the own presence.
import { accountRequest } from './accountRequest';
import { notify } from '../core/activity';
import { apiRequest, defaultServerEndpoint, errorText } from '../core/api';
import type { User } from '../core/protocol';
import { appStore, patchSlice } from '../core/store';
import { refreshWorkspace, reloadWorkspace } from '../core/workspace';
import { saveBootstrap } from '../core/localStore';
import { setOwnPresence } from '../core/presence';
import type { PresenceMode } from './people/person';

export const ACCEPTED_FLASH_MS = 2_000;

const post = (path: string, body: unknown) => accountRequest(path, body);

/** The search request's path: the trimmed text as one URI component. */
export function searchPath(text: string): string {
  return `/api/users?q=${encodeURIComponent(text.trim())}`;
}

// Each search takes the next number; only the newest one's answer may set the results.
let latestSearch = 0;

export async function searchUsers(): Promise<void> {
  latestSearch += 1;
  const mine = latestSearch;
  const { searchText } = appStore.getState().people;
  try {
    const answer = await apiRequest<{ users?: unknown }>(
      defaultServerEndpoint, searchPath(searchText), appStore.getState().account.sessionToken,
    );
    if (mine !== latestSearch) return;
    patchSlice('people', { searchResults: Array.isArray(answer.users) ? (answer.users as User[]) : [] });
  } catch (failure) {
    if (mine === latestSearch) notify(errorText(failure));
  }
}

export async function sendContactRequest(userId: string, accept: boolean): Promise<void> {
  try {
    await post(accept ? '/api/contacts/accept' : '/api/contacts/request', { userId });
  } catch (failure) {
    notify(errorText(failure));
    return;
  }
  await refreshWorkspace();
  if (accept) {
    patchSlice('people', { acceptedFlash: userId });
    // A newer mark is left alone: only the mark this accept set goes.
    setTimeout(() => {
      if (appStore.getState().people.acceptedFlash === userId) patchSlice('people', { acceptedFlash: null });
    }, ACCEPTED_FLASH_MS);
  }
  patchSlice('people', { searchResults: [] });
  notify(accept ? 'Контакт добавлен' : 'Заявка отправлена');
}

export async function setPresence(mode: PresenceMode): Promise<void> {
  patchSlice('people', { presenceBusy: true });
  try {
    await post('/api/presence', { mode });
    const { bootstrap } = appStore.getState().account;
    // The cache starts the next page in this mode; the shown record stays as it is.
    if (bootstrap !== null) void saveBootstrap({ ...bootstrap, ownPresence: mode }).catch(() => undefined);
    setOwnPresence(mode);
  } catch (failure) {
    notify(errorText(failure));
  } finally {
    patchSlice('people', { presenceBusy: false });
  }
}

export async function removeFriend(): Promise<void> {
  const { removeFriendTarget, removeBusy } = appStore.getState().people;
  // A second removal of the same contact would only answer 404 and show a failure.
  if (removeFriendTarget === null || removeBusy) return;
  patchSlice('people', { removeBusy: true });
  try {
    await post('/api/contacts/remove', { userId: removeFriendTarget });
    await reloadWorkspace();
    patchSlice('people', { removeFriendTarget: null });
  } catch (failure) {
    notify(errorText(failure));
  } finally {
    patchSlice('people', { removeBusy: false });
  }
}
