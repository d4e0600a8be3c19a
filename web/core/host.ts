// The one seam to the desktop host. Everything the page asks of the host goes through here,
// and only while the host's bridge object is present.

export interface HostBridge {
  /** Runs a host command; rejects with the host's error text. */
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Follows a host event; resolves with the function that stops following it. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** A message channel for a service that reports more than once; passed as a command argument. */
  Channel?: new (onmessage: (message: unknown) => void) => HostChannel;
}

export interface HostChannel {
  /** Stops delivering the channel's messages. */
  close(): void;
}

declare global {
  interface Window {
    quorvaneHost?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.quorvaneHost;
}

/** True inside the desktop host: its bridge object is on the window. */
export const inShell: boolean = bridge() !== undefined;

/** Sends one host command. Outside the host it fails, so callers test `inShell` first. */
export function invokeHost(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const host = bridge();
  if (!host) return Promise.reject(new Error('Host bridge is not available'));
  try {
    return Promise.resolve(host.invoke(name, args));
  } catch (failure) {
    return Promise.reject(failure);
  }
}

/** Follows a host event; resolves with the function that stops it. Outside the host it fails. */
export function listenHost(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const host = bridge();
  if (!host) return Promise.reject(new Error('Host bridge is not available'));
  return host.listen(event, handler);
}

/** A channel the host reports on, or null outside the host. */
export function openHostChannel(onmessage: (message: unknown) => void): HostChannel | null {
  const host = bridge();
  return host?.Channel ? new host.Channel(onmessage) : null;
}

/** How long the page waits for a token command before it counts as failed. */
export const TOKEN_COMMAND_LIMIT_MS = 12_000;

function withinLimit<T>(run: () => Promise<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('The protected storage did not answer')), TOKEN_COMMAND_LIMIT_MS);
    run().then(resolve, reject).finally(() => clearTimeout(timer));
  });
}

// The token commands run one at a time in the order they were issued, so a clear issued after
// a store always lands after it. One that does not answer in time fails and lets the next go.
let tokenQueue: Promise<unknown> = Promise.resolve();

function queueTokenCommand<T>(run: () => Promise<T>): Promise<T> {
  const limited = () => withinLimit(run);
  const next = tokenQueue.then(limited, limited);
  tokenQueue = next.catch(() => undefined);
  return next;
}

export function storeSessionToken(token: string): Promise<void> {
  return queueTokenCommand(async () => {
    await invokeHost('session_token_store', { token });
  });
}

/** The stored token, or null when none is stored. */
export function readSessionToken(): Promise<string | null> {
  return queueTokenCommand(async () => {
    const answer = await invokeHost('session_token_read');
    return typeof answer === 'string' ? answer : null;
  });
}

export function clearSessionToken(): Promise<void> {
  return queueTokenCommand(async () => {
    await invokeHost('session_token_clear');
  });
}
