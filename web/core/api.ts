// The one REST helper and the small values derived from the build and the user agent.
import { isAndroidAgent } from './platform';
import type { DeviceKind } from './protocol';

/** The server's base URL, fixed at build time (the same setting as the host's server origin). */
export const defaultServerEndpoint: string = __QUORVANE_SERVER_ORIGIN__;

/** A REST failure: the server's `error` text or "HTTP <status>", with the status. */
export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    // Shown to the user as its message alone, like every failure the client raises itself.
    this.name = 'Error';
    this.status = status;
  }
}

/** A request that got no answer, or lost it on the way: no connection, a refused or a cut one. */
export const SERVER_UNREACHABLE_TEXT = 'Сервер недоступен. Проверьте подключение и попробуйте снова.';

/**
 * A fetch and the read of its answer. The engine fails both with a TypeError when the network
 * does ("Failed to fetch", "network error"): that is the server out of reach, said as such. An
 * abort is the caller's own and stays what it is.
 */
export async function fetchAnswer<T>(url: string, init: RequestInit, read: (response: Response) => Promise<T>): Promise<T> {
  try {
    return await read(await fetch(url, init));
  } catch (failure) {
    throw failure instanceof TypeError ? new Error(SERVER_UNREACHABLE_TEXT) : failure;
  }
}

export type JsonBody = unknown;

/**
 * Sends one JSON request. A body (even {}) makes it a POST; without one it is a GET. A non-2xx
 * answer fails with the server's error text; an unreadable body counts as an empty object.
 */
export async function apiRequest<T = Record<string, unknown>>(
  base: string,
  path: string,
  token?: string | null,
  body?: JsonBody,
): Promise<T> {
  const headers: Record<string, string> = {};
  if (typeof token === 'string' && token !== '') headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method: body === undefined ? 'GET' : 'POST', headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const url = (base.endsWith('/') ? base.slice(0, -1) : base) + path;
  const { status, text } = await fetchAnswer(url, init, async (answer) => ({ status: answer.status, text: await answer.text() }));
  let parsed: unknown = {};
  if (text !== '') {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = {};
    }
  }
  if (parsed === null || typeof parsed !== 'object') parsed = {};
  if (status < 200 || status > 299) {
    const error = (parsed as { error?: unknown }).error;
    throw new ApiError(typeof error === 'string' && error !== '' ? error : `HTTP ${status}`, status);
  }
  return parsed as T;
}

/**
 * Joins an id into a path segment. Ids that the URL would read as no segment or as a step up
 * ("", ".", "..") are refused, so an id never changes the endpoint.
 */
export function pathId(id: string): string {
  if (/^(|\.|\.\.)$/.test(id)) throw new Error('Некорректный идентификатор');
  return encodeURIComponent(id);
}

/** The HTTP status a failure carries, if it is a REST failure. */
export function failureStatus(failure: unknown): number | undefined {
  if (failure instanceof ApiError) return failure.status;
  if (failure !== null && typeof failure === 'object' && typeof (failure as { status?: unknown }).status === 'number') {
    return (failure as { status: number }).status;
  }
  return undefined;
}

/**
 * The one-line text form of a failure. The client's own errors (the engine's plain `Error`, a
 * REST failure, the server out of reach) read as their message alone; the platform's (a
 * DOMException, a TypeError) as their kind, ": " and their message; a plain text (the rejection
 * of a host command) stays as it is.
 */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure !== null && typeof failure === 'object' && 'message' in failure) {
    const { name, message } = failure as { name?: unknown; message?: unknown };
    return typeof name === 'string' && name !== 'Error' ? `${name}: ${String(message)}` : String(message);
  }
  return String(failure);
}

/**
 * A failure shown on its own, with no prefix before it, as a sentence: a host's refusal is
 * written to follow a prefix ("не удалось …") and gets its capital here.
 */
export function refusalText(failure: unknown): string {
  const text = errorText(failure);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The kind of device from the user agent; Android first, since its agent also names Linux. */
export function deviceKind(userAgent: string = navigator.userAgent): DeviceKind {
  if (isAndroidAgent(userAgent)) return 'android';
  const agent = userAgent.toLowerCase();
  if (agent.includes('windows')) return 'windows';
  if (agent.includes('linux')) return 'linux';
  return 'web';
}
