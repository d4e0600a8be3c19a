// The server the fixture page's real panels talk to, in place of the network: a fetch that
// answers the server origin's paths from a table and passes every other request on.
import { defaultServerEndpoint } from '../core/api';

/** An answer to one request: a JSON body, or a response of its own. */
export type Answer = (url: URL, init: RequestInit | undefined) => unknown;

const routes: [RegExp, Answer][] = [];

/** Answers requests whose path matches; a later route of the same path wins. */
export function answer(path: RegExp, reply: Answer): void {
  routes.unshift([path, reply]);
}

export function installPanelServer(): void {
  const network = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input), window.location.href);
    if (url.origin !== new URL(defaultServerEndpoint).origin) return network(input, init);
    const route = routes.find(([path]) => path.test(url.pathname));
    if (!route) return new Response(JSON.stringify({ error: `no fixture for ${url.pathname}` }), { status: 404 });
    const reply = await route[1](url, init);
    return reply instanceof Response ? reply : new Response(JSON.stringify(reply), { headers: { 'Content-Type': 'application/json' } });
  };
}
