// One global registration of one accelerator with the host's global-shortcut service.
import { errorText } from '../core/api';
import { invokeHost, openHostChannel } from '../core/host';

export interface ShortcutEvents {
  onState(pressed: boolean): void;
  /** The registration holds; the accelerator is served by the host from now on. */
  onRegistered?(): void;
  onRefused(text: string): void;
}

/**
 * Registers the accelerator; answers its release, which unregisters it, at once when the
 * registration already holds, or as soon as a pending one resolves. Events after the release
 * are dropped.
 */
export function registerShortcut(accelerator: string, events: ShortcutEvents): () => void {
  let disposed = false;
  let registered = false;
  const channel = openHostChannel((message) => {
    if (disposed) return;
    events.onState((message as { state?: unknown } | null)?.state === 'Pressed');
  });
  const unregister = () => {
    channel?.close();
    void invokeHost('plugin:global-shortcut|unregister', { shortcuts: [accelerator] }).catch(() => undefined);
  };
  invokeHost('plugin:global-shortcut|register', { shortcuts: [accelerator], handler: channel }).then(
    () => {
      registered = true;
      if (disposed) unregister();
      else events.onRegistered?.();
    },
    (failure: unknown) => {
      channel?.close();
      if (!disposed) events.onRefused(errorText(failure));
    },
  );
  return () => {
    if (disposed) return;
    disposed = true;
    if (registered) unregister();
  };
}
