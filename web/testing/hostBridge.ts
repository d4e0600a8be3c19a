// A stand-in for the host's bridge in tests: records every command, answers from a table,
// and keeps the channels handed to the host so a test can report on them.
import type { HostBridge } from '../core/host';

export interface BridgeCall {
  name: string;
  args: Record<string, unknown>;
}

export interface StandInBridge {
  calls: BridgeCall[];
  /** Answers by command name; a missing name resolves with null. */
  answers: Record<string, (args: Record<string, unknown>) => unknown>;
  /** The channels handed over, by the accelerator they were registered for. */
  channels: Map<string, (message: unknown) => void>;
  named(name: string): BridgeCall[];
  /** The channel registered for the accelerator; throws when there is none. */
  channel(shortcut: string): (message: unknown) => void;
  remove(): void;
}

export function installStandInBridge(): StandInBridge {
  const bridge: StandInBridge = {
    calls: [],
    answers: {},
    channels: new Map(),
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
        return Promise.resolve(answer ? answer(args) : null);
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen: async () => () => undefined,
    Channel,
  };
  window.quorvaneHost = host;
  return bridge;
}
