// The subsystem's one road to the server: a request on the signed-in account's token.
import { apiRequest, defaultServerEndpoint } from '../core/api';
import { appStore } from '../core/store';

export function accountRequest<T = Record<string, unknown>>(path: string, body?: unknown): Promise<T> {
  return apiRequest<T>(defaultServerEndpoint, path, appStore.getState().account.sessionToken, body);
}
