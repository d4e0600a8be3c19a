// A stand-in for the host's bridge: records each command and answers from a table by name.
import type { HostBridge } from '../core/host';

export interface HostCall {
  name: string;
  args: Record<string, unknown>;
}

export function installHost(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: HostCall[] = [];
  const host: HostBridge = {
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      return answers[name]?.(args) ?? null;
    },
    listen: async () => () => undefined,
  };
  window.quorvaneHost = host;
  return { calls, named: (name: string) => calls.filter((call) => call.name === name), remove: () => { delete window.quorvaneHost; } };
}
