// @ts-check
// The Host header names the server a page believes it talks to. A DNS-rebinding page sends
// its own name; only loopback names with the port this server listens on are accepted.

const LOOPBACK = ['localhost', '127.0.0.1', '[::1]'];

/**
 * @param {string} host the address the server listens on
 * @param {() => number} port the port it listens on
 * @returns {(header: string | undefined) => boolean}
 */
export function hostCheck(host, port) {
  const names = new Set([...LOOPBACK, host.includes(':') ? `[${host}]` : host]);
  return (header) => {
    if (header === undefined) return false;
    const match = /^(\[[^\]]*\]|[^:]*)(?::(\d+))?$/.exec(header.toLowerCase());
    if (!match?.[1] || !names.has(match[1])) return false;
    return Number(match[2] ?? 80) === port();
  };
}
