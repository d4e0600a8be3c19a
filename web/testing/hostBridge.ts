// A stand-in for the host's bridge in tests: records every command, answers from a table, and
// keeps the channels and event listeners handed to the host so a test can report on them.
import type { HostBridge } from '../core/host';

export interface HostCall {
  name: string;
  args: Record<string, unknown>;
}

export type HostAnswer = (args: Record<string, unknown>) => unknown;

export interface StandInHost {
  calls: HostCall[];
  /** Answers by command name; a thrown failure rejects the call. */
  answers: Record<string, HostAnswer>;
  /** Answers a command the table does not name; resolves with null when unset. */
  otherwise: ((name: string, args: Record<string, unknown>) => unknown) | null;
  /** The channels handed over, by the accelerator they were registered for. */
  channels: Map<string, (message: unknown) => void>;
  /** The last listener of each host event. */
  listeners: Map<string, (payload: unknown) => void>;
  named(name: string): HostCall[];
  /** The channel registered for the accelerator; throws when there is none. */
  channel(shortcut: string): (message: unknown) => void;
  remove(): void;
}

export function installHost(answers: Record<string, HostAnswer> = {}): StandInHost {
  const bridge: StandInHost = {
    calls: [],
    answers,
    otherwise: null,
    channels: new Map(),
    listeners: new Map(),
    named: (name) => bridge.calls.filter((call) => call.name === name),
    channel: (shortcut) => {
      const found = bridge.channels.get(shortcut);
      if (!found) throw new Error(`No channel for ${shortcut}`);
      return found;
    },
    remove: () => {
      delete window.quorvaneHost;
    },
  };
  class Channel {
    closed = false;
    constructor(readonly onmessage: (message: unknown) => void) {}
    close(): void {
      this.closed = true;
    }
  }
  const host: HostBridge = {
    invoke(name, args = {}) {
      bridge.calls.push({ name, args });
      const handler = args.handler;
      if (handler instanceof Channel) {
        const [shortcut] = args.shortcuts as string[];
        bridge.channels.set(String(shortcut), (message) => {
          if (!handler.closed) handler.onmessage(message);
        });
      }
      const answer = bridge.answers[name];
      try {
        return Promise.resolve(answer ? answer(args) : bridge.otherwise ? bridge.otherwise(name, args) : null);
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen: async (name, handler) => {
      bridge.listeners.set(name, handler);
      return () => bridge.listeners.delete(name);
    },
    Channel,
  };
  window.quorvaneHost = host;
  return bridge;
}
