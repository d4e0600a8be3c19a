// A stand-in server for the page's REST requests: `fetch` answers from a table of routes and
// records every request with its JSON body.
import { vi } from 'vitest';

/** An answer: a status (200 when left out) and a JSON body ({} when left out); an Error fails the fetch. */
export type Reply = { status?: number; body?: unknown } | Error;

export interface RoutedRequest {
  method: string;
  path: string;
  search: string;
  body: unknown;
}

/** A reply, or a function of the request's JSON body that answers when the request arrives. */
export type Route = Reply | ((body: unknown, request: RoutedRequest) => Reply | Promise<Reply>);

export interface FetchRouter {
  /** By "METHOD path?search", "METHOD path" or "path" (any method), looked up in that order. */
  routes: Record<string, Route>;
  requests: RoutedRequest[];
  /** The answer to a request no route names. */
  missing: Reply;
}

export const NOT_FOUND: Reply = { status: 404, body: { error: 'Не найдено' } };

/** Puts the router in place of `fetch` (undone by vi.unstubAllGlobals). */
export function routeFetch(routes: Record<string, Route> = {}, missing: Reply = NOT_FOUND): FetchRouter {
  const router: FetchRouter = { routes, requests: [], missing };
  vi.stubGlobal('fetch', vi.fn(async (input: string, init: RequestInit = {}) => {
    const url = new URL(input);
    const request: RoutedRequest = {
      method: init.method ?? 'GET',
      path: url.pathname,
      search: url.search,
      body: init.body === undefined || init.body === null ? undefined : JSON.parse(String(init.body)),
    };
    router.requests.push(request);
    const route = router.routes[`${request.method} ${request.path}${request.search}`]
      ?? router.routes[`${request.method} ${request.path}`] ?? router.routes[request.path];
    const reply = typeof route === 'function' ? await route(request.body, request) : route ?? router.missing;
    if (reply instanceof Error) throw reply;
    return new Response(JSON.stringify(reply.body ?? {}), { status: reply.status ?? 200 });
  }));
  return router;
}
