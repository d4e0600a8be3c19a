// The "control." messages of the peers' data channels, decoded into the session's control
// events; a closed channel or a dropped peer ends any control of it.
import type { ChannelRoute } from '../../core/channelRoute';
import type { RealtimeSession } from '../../core/session';

export const CONTROL_DENIED_TEXT = 'Удалённое управление отклонено или недоступно на устройстве друга';

export function controlRoute(session: RealtimeSession): ChannelRoute {
  const revoked = (from: string) => session.emit({ type: 'control.revoked', from });
  return {
    prefix: 'control.',
    receive: (from, message) => {
      const { session: granted, event } = message;
      switch (message.kind) {
        case 'control.request':
          session.emit({ type: 'control.request', from });
          return;
        case 'control.granted':
          if (typeof granted === 'string') session.emit({ type: 'control.granted', from, session: granted });
          return;
        case 'control.denied':
          session.emit({ type: 'error', message: CONTROL_DENIED_TEXT });
          return;
        case 'control.revoked':
          revoked(from);
          return;
        case 'control.input':
          if (typeof granted === 'string' && event !== null && typeof event === 'object'
            && typeof (event as { kind?: unknown }).kind === 'string') {
            session.emit({ type: 'control.input', from, session: granted, event });
          }
      }
    },
    channelClosed: revoked,
    peerDropped: revoked,
  };
}
