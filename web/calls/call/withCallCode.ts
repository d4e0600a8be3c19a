// Runs a step of the lifecycle's code: at once when it is in, else once it has loaded.
import type { LazyPart } from '../../core/lazyPart';

export type CallCode = typeof import('./code');

export type CallCodeRunner = <R>(use: (call: CallCode) => R | Promise<R>) => Promise<R>;

export function callCodeRunner(code: LazyPart<{ call: CallCode }>): CallCodeRunner {
  return async (use) => {
    const loaded = code.loaded?.call;
    return use(loaded ?? (await code.load()).call);
  };
}
