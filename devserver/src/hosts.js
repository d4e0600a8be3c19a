// @ts-check
// The Host header names the server a page believes it talks to. A DNS-rebinding page sends
// its own name; only loopback names with the port this server listens on are accepted.

const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]']);

/**
 * @param {() => number} port the port the server listens on
 * @returns {(header: string | undefined) => boolean}
 */
export function hostCheck(port) {
  return (header) => {
    if (header === undefined) return false;
    const match = /^(\[[^\]]*\]|[^:]*)(?::(\d+))?$/.exec(header.toLowerCase());
    if (!match?.[1] || !LOOPBACK.has(match[1])) return false;
    return Number(match[2] ?? 80) === port();
  };
}
